// A library that looks like a resource pack but exports nothing.
extern "C" int kestrova_not_a_pack()
{
    return 0;
}

// The catalogue's names against what the makers sell: clean spellings, one set of values per
// phone, brands that hold their own devices, players that play video.
#include "catalogue/DeviceTable.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace kestrova;
using R = DeviceRow;

namespace {

const DeviceTable& builtIn()
{
    static const DeviceTable table = [] {
        DeviceTable t;
        QStringList errors;
        t.load(&errors);
        EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
        return t;
    }();
    return table;
}

// What is wrong with a brand or model name, empty when nothing.
QString NameFault(const QString& name)
{
    if (name.isEmpty()) return "empty";
    if (name != name.trimmed()) return "blank at an end";
    // Blanks in a row only pad a number to the width of its family ("Zune  4", "Zune 30").
    static const QRegularExpression doubled(" {2,}(?![ \\d])");
    if (name.contains(doubled)) return "doubled blank";
    if (name.contains('>')) return "\">\" separates brand and model in the device list";
    int depth = 0;
    for (const QChar c : name) {
        if (c == '(' || c == '[') ++depth;
        if (c == ')' || c == ']') --depth;
        if (depth < 0) return "closing bracket without an opening one";
    }
    if (depth != 0) return "unclosed bracket";
    return {};
}

// True when `words` stand in `name` as whole words, in any case ("Vita" is not in "Vital").
bool HasWords(const QString& name, const QString& words)
{
    const QRegularExpression pattern("\\b" + QRegularExpression::escape(words) + "\\b",
                                     QRegularExpression::CaseInsensitiveOption);
    return name.contains(pattern);
}

QString BaseBrand(const QString& brand)
{
    return brand.startsWith("Android") ? QString("Android") : brand;
}

} // namespace

TEST(DeviceNames, NameRuleCatchesTheFaultsItIsFor)
{
    const std::pair<const char*, bool> cases[] = {
        {"Galaxy S WiFi 5.0", true},
        {"Zune  4", true},
        {"Streaming iPhone   64 Kbps", true},
        {"TG01 (HQ)", true},
        {"ATIV Odyssey ", false},
        {" Bold", false},
        {"Infuse (fast", false},
        {"Optimus  Elite", false},
        {"Pre )HQ(", false},
        {"Sansa > Fuze", false},
        {"", false},
    };
    for (const auto& [name, clean] : cases)
        EXPECT_EQ(NameFault(name).isEmpty(), clean) << name;
}

TEST(DeviceNames, EveryBrandAndModelIsCleanlySpelt)
{
    for (const DeviceRow& row : builtIn().rows()) {
        for (const int column : {int(R::Brand), int(R::Model)}) {
            const QString fault = NameFault(row[column]);
            EXPECT_TRUE(fault.isEmpty())
                << "\"" << row[R::Brand].toStdString() << "\" > \"" << row[R::Model].toStdString()
                << "\": " << fault.toStdString();
        }
    }
    // Misspellings that once stood in the catalogue stay out of it.
    for (const char* wrong : {"Facinate", "Mesmorize", "Iconica", "Nexus10", "LTE2True", "(fast"}) {
        for (const DeviceRow& row : builtIn().rows())
            EXPECT_FALSE(row[R::Model].contains(wrong, Qt::CaseInsensitive))
                << row[R::Brand].toStdString() << " > " << row[R::Model].toStdString();
    }
    EXPECT_TRUE(builtIn().deviceList().contains("Sansa > Fuze"));
    EXPECT_TRUE(builtIn().deviceList().contains("Blackberry > Bold 9900"));
}

// One phone sold under two or three names is listed with the same values under each.
TEST(DeviceNames, TwinsAgree)
{
    struct Twins {
        const char* brand;
        QStringList models;
    };
    const Twins twins[] = {
        {"LG", {"DARE", "VX9700"}},
        {"LG", {"EnV Touch", "VX11000"}},
        {"LG", {"Vu", "CU920", "Vu CU920"}},
        {"LG", {"Optimus True HD", "Nitro HD"}},
        {"LG", {"Optimus 7", "E900"}},
        {"Samsung", {"Galaxy S Relay 4G", "Galaxy S Blaze Q"}},
        {"NTT", {"N-05E", "Medias W N-05E", "DoCoMo Medias W N-05E"}},
        {"Sony", {"Xperia Play", "Playstation Phone"}},
        {"Motorola", {"PHOTON 4G", "Electrify"}},
        {"Motorola", {"Photon Q 4G XT", "Photon Q"}},
        {"Blackberry", {"Torch 9850", "Torch 9860"}},
    };
    for (const Twins& t : twins) {
        const DeviceRow* first = builtIn().find(t.brand, t.models.first());
        ASSERT_NE(first, nullptr) << t.brand << " > " << t.models.first().toStdString();
        for (const QString& model : t.models.mid(1)) {
            const DeviceRow* other = builtIn().find(t.brand, model);
            ASSERT_NE(other, nullptr) << t.brand << " > " << model.toStdString();
            for (const int column :
                 {R::Resolution, R::VideoRate, R::AudioRate, R::Format, R::FrameRate, R::Channels})
                EXPECT_EQ((*other)[column].toStdString(), (*first)[column].toStdString())
                    << t.brand << " > " << model.toStdString() << " against "
                    << t.models.first().toStdString() << ", column " << column;
        }
    }
}

// A maker's brand holds its own devices; "Android", "Windows Mobile" and "Windows Phone" hold
// devices of that system, whoever made them.
TEST(DeviceNames, BrandsHoldTheirOwnDevices)
{
    const std::pair<const char*, QStringList> foreign[] = {
        {"LG", {"Omnia", "Xperia", "Galaxy"}},
        {"Samsung", {"Xperia", "Optimus", "Lumia"}},
        {"IBM", {"Thinkpad Tablet"}},
        {"Microsoft", {"VivoTab", "XPS", "Focus"}},
        {"Android", {"TG01", "TG02", "Vita", "PSP", "Thinkpad Tablet 2"}},
        {"Windows Mobile", {"Lumia", "Galaxy", "REGZA"}},
        {"Toshiba", {"Galaxy", "Xperia"}},
    };
    QMap<QString, int> checked;
    for (const DeviceRow& row : builtIn().rows()) {
        const QString brand = BaseBrand(row[R::Brand]);
        for (const auto& [forBrand, names] : foreign) {
            if (brand != forBrand) continue;
            ++checked[brand];
            for (const QString& name : names)
                EXPECT_FALSE(HasWords(row[R::Model], name))
                    << row[R::Brand].toStdString() << " > " << row[R::Model].toStdString();
        }
    }
    for (const auto& [forBrand, names] : foreign)
        EXPECT_GT(checked.value(forBrand), 0) << forBrand;
}

TEST(DeviceNames, EveryDevicePlaysVideo)
{
    // The first two iPod nano generations play music only; video came with the third. The
    // BlackBerry Storm3 was never sold.
    const std::pair<const char*, const char*> none[] = {
        {"Apple", "iPod Nano 1"}, {"Apple", "iPod Nano 2"}, {"Blackberry", "Storm3"}};
    for (const DeviceRow& row : builtIn().rows())
        for (const auto& [brand, model] : none)
            EXPECT_FALSE(row[R::Brand] == brand &&
                         (row[R::Model] == model || row[R::Model].startsWith(QString(model) + ' ')))
                << brand << " > " << model;
    EXPECT_NE(builtIn().find("Apple", "iPod Nano 3"), nullptr);
}

#include "app/MainCore.h"
#include "base/Grid.h"
#include "base/GridFiles.h"
#include "catalogue/DeviceListCheck.h"
#include "support/FakeHost.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace kestrova;
using R = DeviceRow;

namespace {

class ProfilesTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(core.lifecycle.startUp({})); }

    void choose(const QString& brand, const QString& model)
    {
        core.devicePanel.selectDeviceEntry(brand + " > " + model);
        ASSERT_EQ(core.devicePanel.dq.current()[R::Model], model);
    }
    QString profile(const QString& name) const { return folder() + name + ".prf"; }
    QString folder() const { return home.settingsFolder() + "Profiles/"; }
    QStringList models() const
    {
        QStringList list;
        for (int i = 1; i < dq().rowCount(); ++i)
            list << dq().row(i)[R::Model];
        return list;
    }
    const MultiDeviceList& dq() const { return core.devicePanel.dq; }
    QStringList modelsIn(const QString& path)
    {
        MultiDeviceList list;
        QString error;
        EXPECT_EQ(LoadDeviceList(list, path, core.devicePanel.codecgrid, &error), GridLoad::Loaded)
            << error.toStdString();
        QStringList names;
        for (int i = 1; i < list.rowCount(); ++i)
            names << list.row(i)[R::Model];
        return names;
    }
    QStringList entries() const { return core.options.items("profilebox"); }

    test::TestHome home;
    test::FakeHost host;
    MainCore core{host, "/opt/kestrova"};
};

} // namespace

// Whatever device the user picks, its target passes the check a profile gets on loading.
TEST_F(ProfilesTest, EveryCatalogueDeviceMakesATargetThatLoadsBack)
{
    const FormatTable& formats = core.devicePanel.codecgrid;
    QStringList refused;
    for (const DeviceRow& device : core.devicePanel.devices.rows()) {
        core.devicePanel.selectDeviceEntry(device[R::Brand] + " > " + device[R::Model]);
        const QString problem = DeviceListProblem(dq().toGrid(), formats, "x.prf");
        if (!problem.isEmpty()) refused << problem;
    }
    EXPECT_TRUE(refused.isEmpty()) << refused.join("\n").toStdString();
}

TEST_F(ProfilesTest, SavingListsAndSelectsTheNewProfile)
{
    EXPECT_TRUE(QFileInfo(folder()).isDir()); // start-up makes the folder
    EXPECT_TRUE(entries().isEmpty());
    EXPECT_FALSE(core.profiles.panelVisible());

    choose("Android", "Galaxy 5");
    core.lifecycle.exitApp(); // the settings save writes "lastprofile.prf"
    core.profiles.loadProfileList();
    EXPECT_EQ(entries(), QStringList{"lastprofile"});
    EXPECT_EQ(core.profiles.proposedName(), "Galaxy 5_profile");

    core.devicePanel.addDeviceClick();
    choose("Apple", "iPhone 4");
    ASSERT_TRUE(core.profiles.save("my_profile"));
    EXPECT_EQ(modelsIn(profile("my_profile")), (QStringList{"Galaxy 5", "iPhone 4"}));
    EXPECT_EQ(entries(), (QStringList{"lastprofile", "my_profile"}));
    EXPECT_EQ(core.options.choiceText("profilebox"), "my_profile");
    EXPECT_EQ(models(), (QStringList{"Galaxy 5", "iPhone 4"}));
    EXPECT_TRUE(core.profiles.panelVisible());
    EXPECT_EQ(core.profiles.proposedName(), "my_profile");

    // Selecting the other entry loads it.
    core.options.setIndex("profilebox", 0);
    EXPECT_EQ(models(), QStringList{"Galaxy 5"});
}

// "Yes" writes the file the question named; "No" leaves it.
TEST_F(ProfilesTest, OverwritingWritesTheNamedFile)
{
    choose("Apple", "iPhone 4");
    ASSERT_TRUE(core.profiles.save("my_profile"));
    choose("Android", "Galaxy 5");
    host.answer = false;
    EXPECT_FALSE(core.profiles.save("my_profile"));
    EXPECT_EQ(modelsIn(profile("my_profile")), QStringList{"iPhone 4"});
    EXPECT_EQ(host.questions.last(), "Kestrova|You want to overwrite the selected profile?");

    choose("Android", "Galaxy 5");
    host.answer = true;
    ASSERT_TRUE(core.profiles.save("my_profile"));
    EXPECT_EQ(modelsIn(profile("my_profile")), QStringList{"Galaxy 5"});
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files), QStringList{"my_profile.prf"});
    EXPECT_EQ(core.options.choiceText("profilebox"), "my_profile");
}

// Names are trimmed and must stay one file name inside the profiles folder.
TEST_F(ProfilesTest, NamesAreOneFileNameInTheFolder)
{
    choose("Apple", "iPhone 4");
    ASSERT_TRUE(core.profiles.save("alpha"));
    choose("Android", "Galaxy 5");
    ASSERT_TRUE(core.profiles.save("  zeta  "));
    EXPECT_TRUE(QFileInfo::exists(profile("zeta")));
    // The trimmed name is selected again, not entry 0.
    EXPECT_EQ(core.options.choiceText("profilebox"), "zeta");
    EXPECT_EQ(models(), QStringList{"Galaxy 5"});

    for (const char* name : {"../x", "a/b", "..", "tab\there"}) {
        SCOPED_TRACE(name);
        host.messages.clear();
        EXPECT_FALSE(core.profiles.save(name));
        ASSERT_EQ(host.messages.size(), 1);
        EXPECT_TRUE(host.messages.first().contains("profile"))
            << host.messages.first().toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(home.settingsFolder() + "x.prf"));
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files), (QStringList{"alpha.prf", "zeta.prf"}));
    EXPECT_FALSE(core.profiles.save("   ")); // as cancelling
}

TEST_F(ProfilesTest, RenameSavesFirstAndRemovesTheOldFileOnlyThen)
{
    choose("Apple", "iPhone 4");
    ASSERT_TRUE(core.profiles.save("old"));
    choose("Android", "Galaxy 5"); // changed since it was loaded
    ASSERT_TRUE(core.profiles.rename("new"));
    EXPECT_FALSE(QFileInfo::exists(profile("old")));
    EXPECT_EQ(modelsIn(profile("new")), QStringList{"Galaxy 5"});
    EXPECT_EQ(core.options.choiceText("profilebox"), "new");

    // The same name again: the file is written and stays.
    ASSERT_TRUE(core.profiles.rename(" new "));
    EXPECT_EQ(modelsIn(profile("new")), QStringList{"Galaxy 5"});

    // A save that fails (a folder stands where the file would go) loses nothing.
    ASSERT_TRUE(QDir().mkpath(profile("blocked")));
    QSignalSpy errors(&core.window, &WindowState::errorRaised);
    EXPECT_FALSE(core.profiles.rename("blocked"));
    EXPECT_EQ(errors.size(), 1);
    EXPECT_EQ(modelsIn(profile("new")), QStringList{"Galaxy 5"});
    EXPECT_EQ(entries(), QStringList{"new"}); // a folder named ".prf" is no profile
}

TEST_F(ProfilesTest, DeleteAsksAndResetReloadsNothing)
{
    choose("Apple", "iPhone 4");
    ASSERT_TRUE(core.profiles.save("one"));
    choose("Android", "Galaxy 5");
    ASSERT_TRUE(core.profiles.save("two"));

    core.devicePanel.addDeviceClick();
    choose("Apple", "iPhone 4");
    core.profiles.resetProfile(); // one target from the controls; the file stays
    EXPECT_EQ(models(), QStringList{"iPhone 4"});
    EXPECT_EQ(modelsIn(profile("two")), QStringList{"Galaxy 5"});

    host.answer = false;
    core.profiles.deleteSelected();
    EXPECT_TRUE(QFileInfo::exists(profile("two")));
    EXPECT_EQ(host.questions.last(),
              "Kestrova|Are you sure you want to delete the selected profile?");
    host.answer = true;
    core.profiles.deleteSelected();
    EXPECT_FALSE(QFileInfo::exists(profile("two")));
    EXPECT_EQ(entries(), QStringList{"one"});
    EXPECT_EQ(models(), QStringList{"iPhone 4"}); // entry 0 was loaded
    EXPECT_FALSE(core.profiles.panelVisible());
}

// The folder's own ".prf" files in any letter case are listed, each loading its own file;
// a refused profile leaves the list as it was and says why.
TEST_F(ProfilesTest, ListingAndRefusedProfiles)
{
    choose("Apple", "iPhone 4");
    const QByteArray iphone = CellListBytes(dq().toGrid());
    choose("Android", "Galaxy 5");
    const QByteArray galaxy = CellListBytes(dq().toGrid());
    Grid grid = dq().toGrid();
    grid.setCell(1, R::VideoRate, grid.cell(1, R::VideoRate) + " -o /tmp/x");
    const QByteArray hostile = CellListBytes(grid);
    const auto write = [](const QString& path, const QByteArray& bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    write(folder() + "Upper.PRF", iphone);
    write(folder() + "upper.prf", galaxy);
    write(folder() + "bad.prf", hostile);
    write(folder() + "notes.txt", iphone);
    ASSERT_TRUE(QDir().mkpath(folder() + "sub"));
    write(folder() + "sub/inner.prf", iphone);

    choose("Sony", "PSP");
    QSignalSpy errors(&core.window, &WindowState::errorRaised);
    core.profiles.loadProfileList(); // entry 0 is "Upper", from "Upper.PRF"
    EXPECT_EQ(entries(), (QStringList{"Upper", "bad", "upper"}));
    EXPECT_EQ(models(), QStringList{"iPhone 4"});
    core.options.setIndex("profilebox", 2);
    EXPECT_EQ(models(), QStringList{"Galaxy 5"});

    core.options.setIndex("profilebox", 1);
    ASSERT_EQ(errors.size(), 1);
    const QString message = errors.first().first().toString();
    EXPECT_TRUE(message.contains(folder() + "bad.prf")) << message.toStdString();
    EXPECT_TRUE(message.contains("line 29, column 2 (Video): \"400 -o /tmp/x\""))
        << message.toStdString();
    EXPECT_EQ(models(), QStringList{"Galaxy 5"});
}

TEST_F(ProfilesTest, AProfilesFolderThatCannotBeWrittenLosesNothing)
{
    choose("Apple", "iPhone 4");
    ASSERT_TRUE(QDir(folder()).removeRecursively());
    {
        QFile blocker(home.settingsFolder() + "Profiles");
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
    }
    QSignalSpy errors(&core.window, &WindowState::errorRaised);
    EXPECT_FALSE(core.profiles.save("mine"));
    EXPECT_EQ(errors.size(), 1);
    core.profiles.loadProfileList();
    EXPECT_TRUE(entries().isEmpty());
    EXPECT_EQ(models(), QStringList{"iPhone 4"});
}

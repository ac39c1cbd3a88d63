// Saves on a full disk leave the old file whole; the image key is read the
// same way everywhere; a file opened with another key is reported.
#include "common/FullDisk.h"
#include "files/LocalFile.h"
#include "link/LinkFakes.h"
#include "project/Project.h"

#include <gtest/gtest.h>

#include <QSettings>
#include <QTemporaryDir>

namespace kavel {
namespace {

using test::RecordingHost;

// Empty when the file cannot be opened, so a missing file compares as empty content.
QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(FileSafety, SavesOnAFullDiskFailAndKeepTheOldFile) {
    // FullDisk mounts a small file system; the test is skipped when it cannot.
    test::FullDisk disk;
    if (!disk.Mounted())
        GTEST_SKIP() << "cannot mount a small file system here (needs root)";
    ConfigImage image{};
    VoiceTableBlock voice{};
    DeviceSettings s;
    NewProject(image, voice, s);
    RecordingHost host;
    const QString project = disk.Path(QStringLiteral("keep.kvd"));
    // A first save on the still-free disk gives an old file to protect.
    ASSERT_TRUE(SaveProject(project, kDefaultImageKey, s, image, host));
    const QString json = disk.Path(QStringLiteral("keep.json"));
    ASSERT_TRUE(disk.Put(QStringLiteral("keep.json"), "{\"ePIN\": \"1\"}\n"));
    const QByteArray oldProject = ReadAll(project);
    const QByteArray oldJson = ReadAll(json);
    // From here on, writes run out of room.
    disk.Fill();

    // A changed PIN makes the new content differ from what is on disk.
    s.gsm.ePIN = QStringLiteral("1111");
    EXPECT_FALSE(SaveProject(project, kDefaultImageKey, s, image, host));
    ASSERT_EQ(host.messages.size(), 1);
    // The one message names the file that could not be saved.
    EXPECT_TRUE(host.messages[0].contains(project)) << host.messages[0].toStdString();
    EXPECT_EQ(ReadAll(project), oldProject);

    // SaveFileWhole returns an error text on failure, naming the path.
    const auto error = SaveFileWhole(json, QByteArray(5000, 'j'));
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->contains(json));
    EXPECT_EQ(ReadAll(json), oldJson);
    // No temporary file is left behind to take the little room there is.
    EXPECT_EQ(QDir(disk.Path(QString())).entryList(QDir::Files).size(), 3);
}

TEST(FileSafety, ImageKeyTexts) {
    // Text is trimmed, then read as decimal even with a leading zero ("010" is 10), or as hex
    // after 0x or 0X. Only 0 to 255 pass; a sign, a fraction, a bare "0x" or hex without its
    // prefix is refused.
    struct Case {
        const char* text;
        int key; // -1: refused
    } cases[] = {
        {"90", 90}, {"0x5A", 0x5A}, {"0X5a", 0x5A}, {"010", 10},   {" 7 ", 7},
        {"0", 0},   {"255", 255},   {"256", -1},    {"0x100", -1}, {"-1", -1},
        {"", -1},   {"0x", -1},     {"5a", -1},     {"1.5", -1},
    };
    for (const Case& c : cases) {
        const auto key = ParseImageKey(QString::fromLatin1(c.text));
        EXPECT_EQ(key ? int(*key) : -1, c.key) << "'" << c.text << "'";
    }
}

TEST(FileSafety, ImageKeySetting) {
    QTemporaryDir dir;
    // User settings go to the temporary directory for this test.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
    // Writes the key setting, or removes it when given an invalid QVariant.
    auto store = [](const QVariant& v) {
        QSettings settings(QStringLiteral("Kavel"), QStringLiteral("Kavel"));
        if (v.isValid())
            settings.setValue(QString::fromLatin1(kImageKeySetting), v);
        else
            settings.remove(QString::fromLatin1(kImageKeySetting));
    };
    store(QVariant());
    // With no setting, the key falls back to kDefaultImageKey.
    EXPECT_EQ(ConfiguredImageKey(), kDefaultImageKey);
    store(QStringLiteral("0x21"));
    EXPECT_EQ(ConfiguredImageKey(), 0x21);
    store(QStringLiteral("010"));
    EXPECT_EQ(ConfiguredImageKey(), 10);
    store(QStringLiteral("300"));
    QString bad;
    // An out-of-range value gives no key and hands back the stored text for the message.
    EXPECT_FALSE(ConfiguredImageKey(&bad));
    EXPECT_EQ(bad, QStringLiteral("300"));
    // Leaves no setting behind for later tests.
    store(QVariant());
}

TEST(FileSafety, FileOfAnotherKeyOpensWithAWarning) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.kvd"));
    ConfigImage image{};
    VoiceTableBlock voice{};
    DeviceSettings s;
    NewProject(image, voice, s);
    RecordingHost host;
    ASSERT_TRUE(SaveProject(path, kDefaultImageKey, s, image, host));

    RecordingHost right;
    // With the same key, nothing about the key is logged.
    EXPECT_TRUE(OpenProject(path, kDefaultImageKey, image, s, right));
    EXPECT_FALSE(right.logLines.join(' ').contains(QStringLiteral("ключом")));

    RecordingHost wrong;
    // A wrong key still opens the file, without a message box; the warning with the file's
    // absolute path is the third of four log lines.
    EXPECT_TRUE(OpenProject(path, 0x00, image, s, wrong));
    EXPECT_TRUE(wrong.messages.isEmpty());
    ASSERT_EQ(wrong.logLines.size(), 4) << wrong.logLines.join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(wrong.logLines[2], kOtherImageKeyWarning.arg(QFileInfo(path).absoluteFilePath()));
}

} // namespace
} // namespace kavel

#pragma once
// kavelctl with an archive in the test's own folder, against the demo
// controller inside the process, and what the archive commands say of it.

#include "CliFixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace kavel::cli::test {

class CliArchive : public CliFixture {
protected:
    QString archive = Path("archive.sqlite");

    // The demo controller is the process's: what these tests write into it
    // is taken out again for the tests after them.
    void SetUp() override {
        CliFixture::SetUp();
        image = DemoSimulator()->State().image;
        voice = DemoSimulator()->State().voice;
    }
    void TearDown() override {
        DemoSimulator()->State().image = image;
        DemoSimulator()->State().voice = voice;
    }
    ConfigImage image{};
    VoiceTableBlock voice{};

    // kavelctl with this test's archive.
    Result Run(QStringList args) const {
        return Ctl(args << QStringLiteral("--archive") << archive);
    }
    Result Ok(const QStringList& args) const {
        const Result r = Run(args);
        EXPECT_EQ(r.status, kExitOk) << r.err.toStdString();
        return r;
    }
    // The entries, newest first, as archive ls --json gives them.
    QJsonArray Listed(const QStringList& filter = {}) const {
        const Result r = Ok(QStringList{"archive", "ls", "--json"} + filter);
        return QJsonDocument::fromJson(r.out.toUtf8()).array();
    }
    QStringList Kinds() const {
        QStringList kinds;
        for (const QJsonValue& e : Listed())
            kinds.prepend(e[QStringLiteral("kind")].toString());
        return kinds;
    }
    // The id of the newest entry but `back`.
    QString Id(int back = 0) const { return Listed()[back][QStringLiteral("id")].toString(); }
    // A project whose input 3 is named so.
    QString Project(const char* name, const QString& input3) {
        const QString path = Path(name);
        const QString json = Path("patch.json");
        Write(json, QStringLiteral("{\"eInp3Name\": \"%1\"}").arg(input3).toUtf8());
        const Result r = Ctl({"import", json, "-o", path});
        EXPECT_EQ(r.status, kExitOk) << r.err.toStdString();
        return path;
    }
};

} // namespace kavel::cli::test

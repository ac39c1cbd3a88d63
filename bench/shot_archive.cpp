// Saves pictures of the archive's window: the demo controller's history, a
// search of the whole archive by a telephone number, and two entries
// compared. The archive is a file of its own, filled with entries of a few
// controllers over a year.
//
//   shot_archive [out-prefix] [width] [height]   (default /tmp/archive 1024 600)
#include "BenchWindow.h"
#include "archive/Archive.h"
#include "image/Encoding.h"
#include "project/Project.h"
#include "session/DeviceArchive.h"
#include "shell/ArchiveDialog.h"
#include "shell/CompareDialog.h"
#include "shell/MainWindow.h"
#include "shell/WindowMemory.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// A configuration of a site: its PIN, first telephone number and first input's name.
QByteArray SiteImage(int site, int visit) {
    // Each site starts from a new project's defaults, so entries differ only in the fields set
    // below; the result of BuildImage is not checked.
    kavel::ConfigImage image{};
    kavel::VoiceTableBlock voice{};
    kavel::DeviceSettings s;
    kavel::NewProject(image, voice, s);
    // The PIN encodes site and visit: site 2, visit 3 gives 1023.
    s.gsm.ePIN = QString::number(1000 + site * 10 + visit);
    s.connections[0].cbLinkEn = true;
    // The number is +7912 plus seven zero-padded digits of 3000000 + site × 1111, so site 4 gets
    // +79123004444, which the search below types with spaces.
    s.connections[0].eTelNumLink =
        QStringLiteral("+7912%1").arg(3000000 + site * 1111, 7, 10, QLatin1Char('0'));
    // The first input's name alternates by site and the second changes after visit 1, so compared
    // entries of one site differ.
    s.inputs[0].eInpName = site % 2 ? QStringLiteral("Калитка") : QStringLiteral("Склад");
    s.inputs[1].eInpName = visit > 1 ? QStringLiteral("Гараж") : QStringLiteral("Подвал");
    (void)kavel::BuildImage(s, image);
    return kavel::SentImageBytes(image);
}

bool WaitListed(kavel::ArchiveDialog& dialog, const std::function<void()>& ask) {
    bool listed = false;
    // Connected before ask() runs, so a Listed emitted during the call itself is not missed.
    auto c = QObject::connect(&dialog, &kavel::ArchiveDialog::Listed, [&] { listed = true; });
    ask();
    const QDeadlineTimer deadline(30000);
    // Polls in 5 ms slices for up to 30 s and returns false on timeout; the connection is dropped
    // afterwards because its lambda holds a reference to the local flag.
    while (!listed && !deadline.hasExpired())
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    QObject::disconnect(c);
    return listed;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QString prefix =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/tmp/archive");
    const QSize size = kavel::bench::ShotSize(argc, argv, 2);

    // Settings and an archive of this program's own.
    QTemporaryDir dir;
    // Points user-scope settings at the temporary directory, so the run neither reads nor changes
    // the user's own settings or archive.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
    const QString path = dir.filePath(QStringLiteral("archive.sqlite"));
    QSettings(QStringLiteral("Kavel"), QStringLiteral("Kavel"))
        .setValue(QString::fromLatin1(kavel::memory::kArchiveLocationKey), path);
    {
        QString error;
        kavel::ArchiveOptions options;
        options.location = path;
        // The archive is opened only inside this block and is released at its end, before the
        // window opens the same file.
        auto archive = kavel::Archive::Open(options, &error);
        if (!archive) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        kavel::VoiceTableBlock voice{};
        kavel::LoadDefaultVoiceTable(voice);
        const kavel::EntryKind kinds[] = {kavel::EntryKind::Read,
                                          kavel::EntryKind::BackupBeforeWrite,
                                          kavel::EntryKind::WriteVerified};
        // Six sites of four visits give 24 entries; visits fall in months 1, 4, 7 and 10, on day 3
        // + site.
        for (int site = 0; site < 6; ++site) {
            for (int visit = 0; visit < 4; ++visit) {
                kavel::ArchiveEntry e;
                // Site 0 keeps a fixed serial; the others get 4000 + site × 17, such as 4017 for
                // site 1.
                e.serial = site == 0 ? QStringLiteral("2587") : QString::number(4000 + site * 17);
                e.time = QDateTime(QDate(2026, 1 + visit * 3, 3 + site), QTime(9 + site, 15),
                                   Qt::LocalTime)
                             .toUTC();
                // The kind cycles over the three kinds by (site + visit) mod 3.
                e.kind = kinds[(site + visit) % 3];
                e.image = SiteImage(site, visit);
                e.voice = kavel::SentVoiceBytes(voice);
                e.projectFile = QStringLiteral("объект-%1.kvd").arg(site + 1);
                e.note =
                    visit == 2 ? QStringLiteral("Заменён аккумулятор, гараж на охране") : QString();
                kavel::StampOrigin(e);
                archive->Append(e);
            }
        }
    }

    kavel::MainWindow form;
    if (!kavel::bench::ShowConnected(form, size))
        return 1;
    kavel::ArchiveDialog& dialog = *form.ArchiveWindow();
    // With 1024 × 600 this is 900 × 520, and it shrinks for smaller shots.
    const QSize dialogSize(std::min(900, size.width() - 40), std::min(520, size.height() - 60));
    bool saved = WaitListed(
        dialog, [&] { form.findChild<QPushButton*>(QStringLiteral("bHistory"))->click(); });
    dialog.resize(dialogSize);
    dialog.Select({0});
    QApplication::processEvents();
    // Each step is evaluated before the && with saved, so a failure still lets the later pictures
    // be taken while the exit code turns to 1.
    saved = dialog.grab().save(prefix + QStringLiteral("-history.png")) && saved;

    saved = WaitListed(dialog, [&] { dialog.OpenFor(QString()); }) && saved;
    saved = WaitListed(dialog,
                       [&] {
                           dialog.findChild<QLineEdit*>(QStringLiteral("eArchiveSearch"))
                               ->setText(QStringLiteral("+7 912 300 44 44"));
                       }) &&
            saved;
    // The resize comes after the listing and the events are processed before grab, so the picture
    // shows the laid-out dialog.
    dialog.resize(dialogSize);
    QApplication::processEvents();
    saved = dialog.grab().save(prefix + QStringLiteral("-search.png")) && saved;

    saved =
        WaitListed(dialog,
                   [&] { form.findChild<QPushButton*>(QStringLiteral("bHistory"))->click(); }) &&
        saved;
    // Rows 0 and 2 are selected so that the comparison has two entries.
    dialog.Select({0, 2});
    dialog.findChild<QPushButton*>(QStringLiteral("bArchiveCompareTwo"))->click();
    const QDeadlineTimer deadline(30000);
    // The comparison window opens through the event loop, so this waits up to 30 s for it to be
    // visible.
    while (!form.Comparison()->isVisible() && !deadline.hasExpired())
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    form.Comparison()->resize(dialogSize);
    QApplication::processEvents();
    saved = form.Comparison()->grab().save(prefix + QStringLiteral("-compare.png")) && saved;
    std::printf("%s %s-*.png\n", saved ? "saved" : "could not save", qPrintable(prefix));
    return saved ? 0 : 1;
}

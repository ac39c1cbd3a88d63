// "Отчёт…" in the window: the report of what the pages hold, previewed with
// the secrets hidden until the check box shows them, and saved as a PDF.

#include "MainWindowHarness.h"

#include "link/CommandCodes.h"
#include "report/PdfText.h"
#include "shell/ReportPreview.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDate>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

namespace kavel {
namespace {

class ReportTest : public MainWindowTest {
protected:
    ReportTest() {
        form->SetReportFileChooser([this](const QString&) { return pdfPath; });
    }

    // Opens the report; look runs on the preview in place of the user.
    void OpenReport(const std::function<void(ReportPreview&)>& look) {
        bool shown = false;
        form->SetReportPreview([&](ReportPreview& preview) {
            shown = true;
            look(preview);
        });
        Trigger("NReport");
        EXPECT_TRUE(shown);
    }

    QTemporaryDir dir;
    QString pdfPath = dir.filePath(QStringLiteral("site.pdf"));
};

// What the installer typed, in the preview and in the saved PDF; the PIN
// only once the box is ticked. A project not read from the controller
// connected is not that controller's: its serial is not known.
TEST_F(ReportTest, PreviewShowsThePagesAndSavesThePdf) {
    ChoosePort(QString::fromLatin1(kDemoPortName));
    Click("bConnectDev");
    ShowPage("tsGSMCommon");
    Type("ePIN", QStringLiteral("4826"));
    Type("eInp2Name", QStringLiteral("Склад"));

    OpenReport([&](ReportPreview& preview) {
        EXPECT_EQ(preview.Input().serial, QString());
        EXPECT_EQ(preview.Input().settings.inputs[1].eInpName, QStringLiteral("Склад"));
        ASSERT_TRUE(preview.Input().voice);
        QCheckBox* secrets = preview.ShowSecrets();
        EXPECT_EQ(secrets->objectName(), QStringLiteral("cbReportSecrets"));
        EXPECT_FALSE(secrets->isChecked());

        // Hidden first.
        ASSERT_TRUE(preview.SavePdf());
        QString text = test::PdfText(pdfPath);
        EXPECT_TRUE(text.contains(QStringLiteral("Серийный номер не известен")))
            << text.left(300).toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("Склад")));
        EXPECT_TRUE(text.contains(QStringLiteral("PASS_ENT.WAV")));
        EXPECT_FALSE(text.contains(QStringLiteral("4826")));

        // The box draws the preview again, and the PDF follows it.
        QSignalSpy painted(&preview, &QPrintPreviewDialog::paintRequested);
        preview.show();
        QCoreApplication::processEvents();
        const qsizetype before = painted.count();
        secrets->setChecked(true);
        QCoreApplication::processEvents();
        EXPECT_GT(painted.count(), before);
        preview.SavePdfButton()->click();
        text = test::PdfText(pdfPath);
        EXPECT_TRUE(text.contains(QStringLiteral("Установка PIN кода 4826")));
        preview.close();
    });
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
    // The report asks nothing of the controller: the window stays as it was.
    EXPECT_TRUE(form->Session().IsConnected());
}

TEST_F(ReportTest, WithoutAControllerTheSerialIsNotKnown) {
    OpenReport([](ReportPreview& preview) { EXPECT_EQ(preview.Input().serial, QString()); });
}

// The preview opens within the screen the window is on, however small.
TEST_F(ReportTest, ThePreviewFitsTheScreen) {
    const QRect area = form->screen()->availableGeometry();
    OpenReport([&](ReportPreview& preview) {
        EXPECT_LE(preview.width(), area.width());
        EXPECT_LE(preview.height(), area.height());
    });
}

// The serial on the report is that of the controller the configuration was
// read from or checked on, not the one connected when the report opens: a
// project read from 4660 whose write to 4661 failed is 4660's. The write
// to another controller asks first, naming both; a write checked on 4661
// makes it 4661's. The save dialog proposes the serial and the date.
TEST_F(ReportTest, TheSerialIsTheControllerTheProjectWasReadFromOrCheckedOn) {
    QStringList asked;
    form->Host().SetQuestionFn([&](const QString& q) {
        asked << q;
        return true;
    });
    auto reportSerial = [&] {
        QString serial;
        OpenReport([&](ReportPreview& preview) { serial = preview.Input().serial; });
        return serial;
    };
    auto connectTo = [&](int serial) {
        if (form->Session().IsConnected())
            Click("bClosePort");
        sim->State().serial = std::uint16_t(serial);
        ChoosePort(QString::fromLatin1(kDemoPortName));
        Click("bConnectDev");
        ASSERT_TRUE(form->Session().IsConnected());
    };
    connectTo(4660);
    EXPECT_EQ(reportSerial(), QString()) << "connected is not read";
    Click("bReadProj");
    EXPECT_EQ(reportSerial(), QStringLiteral("4660"));
    OpenReport([](ReportPreview& preview) {
        EXPECT_EQ(
            preview.ProposedName(),
            QStringLiteral("4660_%1_отчёт.pdf").arg(QDate::currentDate().toString(Qt::ISODate)));
    });

    connectTo(4661);
    sim->Failures().noReplyTo = {cmd::kWriteSection};
    asked.clear();
    Click("bLoadProj");
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked[0].contains(QStringLiteral("4660")) &&
                asked[0].contains(QStringLiteral("4661")))
        << asked[0].toStdString();
    EXPECT_EQ(reportSerial(), QStringLiteral("4660"));

    sim->Failures().noReplyTo.clear();
    Find<QCheckBox>("cbVerifyWrite")->setChecked(true);
    Click("bLoadProj");
    EXPECT_EQ(reportSerial(), QStringLiteral("4661"));

    // "Нет" writes nothing to another controller.
    connectTo(4660);
    form->Host().SetQuestionFn([](const QString&) { return false; });
    sim->ResetCounters();
    Click("bLoadProj");
    EXPECT_EQ(sim->ReceivedCount(cmd::kWriteSection), 0);
}

TEST_F(ReportTest, SaveFailureIsShownNamingTheFile) {
    pdfPath = dir.filePath(QStringLiteral("missing/site.pdf"));
    OpenReport([](ReportPreview& preview) { EXPECT_FALSE(preview.SavePdf()); });
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(pdfPath)) << messages[0].toStdString();
    EXPECT_FALSE(QFile::exists(pdfPath));
}

TEST_F(ReportTest, CancelledFileDialogSavesNothing) {
    pdfPath.clear();
    const int logLines = Find<QListWidget>("HistoryListBox")->count();
    OpenReport([](ReportPreview& preview) { EXPECT_FALSE(preview.SavePdf()); });
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_EQ(Find<QListWidget>("HistoryListBox")->count(), logLines);
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

} // namespace
} // namespace kavel

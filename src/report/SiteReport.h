#pragma once
// The site report: what was configured on a controller, as a printable
// document the installer hands over after the job. Built once for both the
// window's print preview and kavelctl's PDF.
//
// The PIN and the passwords show as "••••" and key codes only by their last
// groups unless the report is asked to show them.

#include "files/VoiceTable.h"
#include "image/DeviceSettings.h"

#include <QDate>
#include <QString>

#include <optional>

class QPagedPaintDevice;
class QTextDocument;

namespace kavel {

struct SiteReportInput {
    DeviceSettings settings;
    // The voice table; nullopt when it is not known (a project file holds none).
    std::optional<VoiceTableBlock> voice;
    QString serial;   // the controller's serial number; empty: not known
    QString firmware; // the controller's firmware version; empty: not known
    QString source;   // the project file or port the settings came from; empty: not shown
    QDate date;       // the report's date
    bool showSecrets = false;
};

inline const QString kSiteReportTitle = QStringLiteral("Отчёт о настройке контроллера");
// What stands for a PIN or password that is set, when secrets are hidden.
inline const QString kHiddenSecret = QStringLiteral("••••");
// ... and for one that is empty.
inline const QString kSecretNotSet = QStringLiteral("не задан");

// A key code as a hidden report shows it: an ellipsis and its last groups
// ("… 4A 3C 01"), enough to tell the keys apart, not to copy one.
QString HiddenKeyCode(const QString& code);

// The report as HTML for a QTextDocument.
QString SiteReportHtml(const SiteReportInput& in);
// The report in doc, in the DejaVu font, so Cyrillic shows wherever it is printed.
void FillSiteReport(QTextDocument& doc, const SiteReportInput& in);
// Lays the report out on device's pages (a printer, a preview's printer, a PDF writer).
void PrintSiteReport(const SiteReportInput& in, QPagedPaintDevice* device);
// The report as an A4 PDF at path, written whole or not at all; the message,
// naming the path, on failure. Needs a QGuiApplication.
std::optional<QString> SaveSiteReportPdf(const QString& path, const SiteReportInput& in);

} // namespace kavel

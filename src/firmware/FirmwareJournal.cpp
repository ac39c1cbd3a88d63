/*
 * Keeps a JSON journal of a firmware update on disk so that an interrupted update can be offered
 * for resumption. FirmwareJournalJson writes an entry and ParseFirmwareJournal reads it back,
 * refusing anything out of shape. FirmwareJournal's methods all work on path_; an empty path_
 * turns each of them into a do-nothing. Save writes through SaveFileWhole, so the old journal
 * survives a failed write. Finish deletes the journal, and when it cannot, it marks the journal
 * finished so that Load no longer offers it.
 */
#include "FirmwareJournal.h"

#include "FirmwareFile.h"

#include "files/LocalFile.h"
#include "image/Encoding.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

#include <cmath>

namespace kavel {

namespace {

constexpr int kSha256Size = 32;

// Keys of the journal file.
const QString kKeyFormat = QStringLiteral("format");
const QString kKeyFile = QStringLiteral("file");
const QString kKeySha256 = QStringLiteral("bodySha256");
const QString kKeySize = QStringLiteral("bodySize");
const QString kKeySerial = QStringLiteral("serial");
const QString kKeyVerified = QStringLiteral("verified");
const QString kKeyPages = QStringLiteral("pages");
const QString kKeyFinished = QStringLiteral("finished");

// A whole number in [low, high], or nothing: JSON numbers are doubles, and a
// hand-edited 2.5 or 1e300 must not turn into a page count.
std::optional<qint64> Whole(const QJsonObject& object, const QString& key, qint64 low,
                            qint64 high) {
    // A string, null or missing key fails here; 2.5 fails the floor test, and 1e300 fails the
    // upper bound.
    const QJsonValue value = object.value(key);
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (!std::isfinite(number) || number != std::floor(number) || number < double(low) ||
        number > double(high))
        return std::nullopt;
    return static_cast<qint64>(number);
}

// Any value that is not a string fails; an empty string passes and is refused by the caller where
// that matters.
std::optional<QString> Text(const QJsonObject& object, const QString& key) {
    const QJsonValue value = object.value(key);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

} // namespace

QByteArray FirmwareJournalJson(const FirmwareJournalEntry& entry) {
    QJsonObject object;
    object.insert(kKeyFormat, kFirmwareJournalFormat);
    object.insert(kKeyFile, entry.file);
    // toHex gives lowercase hex, which the parser compares against.
    object.insert(kKeySha256, QString::fromLatin1(entry.bodySha256.toHex()));
    object.insert(kKeySize, entry.bodySize);
    object.insert(kKeySerial, entry.serial);
    object.insert(kKeyVerified, entry.verified);
    // The page count is written for readers of the file; the parser recomputes it from the size
    // and requires the two to match.
    object.insert(kKeyPages, entry.total);
    if (entry.finished)
        object.insert(kKeyFinished, true);
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

std::optional<FirmwareJournalEntry> ParseFirmwareJournal(const QByteArray& bytes) {
    if (bytes.size() > kFirmwareJournalMaxSize)
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    // Only this exact format number is accepted: older and newer numbers are both refused.
    if (Whole(object, kKeyFormat, kFirmwareJournalFormat, kFirmwareJournalFormat) == std::nullopt)
        return std::nullopt;
    const auto file = Text(object, kKeyFile);
    const auto hash = Text(object, kKeySha256);
    const auto serial = Text(object, kKeySerial);
    // At least 513, a 1-byte image plus the 512-byte tail, and at most 200001.
    const auto size = Whole(object, kKeySize, kFirmwareBodyTail + 1, kFirmwareMaxFileSize);
    if (!file || file->isEmpty() || !hash || !serial || !size)
        return std::nullopt;
    const QByteArray sha = QByteArray::fromHex(hash->toLatin1());
    // fromHex skips what is not hex: the text must be exactly the hash.
    if (sha.size() != kSha256Size || QString::fromLatin1(sha.toHex()) != hash->toLower())
        return std::nullopt;
    // A 513-byte body gives 2 pages, so "pages" must be exactly 2 and "verified" from 0 to 2.
    const int total = FirmwareBodyPages(*size);
    if (Whole(object, kKeyPages, total, total) == std::nullopt)
        return std::nullopt;
    const auto verified = Whole(object, kKeyVerified, 0, total);
    if (!verified)
        return std::nullopt;
    const QJsonValue finished = object.value(kKeyFinished);
    // The key may be missing, but when it is present it must be a bool.
    if (!finished.isUndefined() && !finished.isBool())
        return std::nullopt;
    FirmwareJournalEntry entry;
    entry.file = *file;
    entry.bodySha256 = sha;
    entry.bodySize = *size;
    entry.serial = *serial;
    entry.verified = static_cast<int>(*verified);
    entry.total = total;
    entry.finished = finished.toBool(false);
    return entry;
}

QString FirmwareJournal::DefaultPath() {
#ifdef Q_OS_WIN
    // The user's roaming application data (%APPDATA%), shared by the
    // window and kavelctl.
    const QString appData = qEnvironmentVariable("APPDATA");
    // No location gives an empty path, which turns the journal off.
    if (appData.isEmpty())
        return {};
    return QDir::fromNativeSeparators(appData) + QStringLiteral("/Kavel/firmware-update.json");
#else
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (data.isEmpty())
        return {};
    return data + QStringLiteral("/kavel/firmware-update.json");
#endif
}

FirmwareJournal::Loaded FirmwareJournal::Load() const {
    // No path and no file both give an empty result that is not damaged, which means there is
    // nothing to resume.
    if (path_.isEmpty() || !QFileInfo::exists(path_))
        return {};
    QByteArray bytes;
    // A file that cannot be read counts as damaged, a folder at the path included.
    if (ReadRegularFile(path_, kFirmwareJournalMaxSize, &bytes))
        return {std::nullopt, true};
    auto entry = ParseFirmwareJournal(bytes);
    const bool damaged = !entry;
    if (entry && entry->finished)
        return {std::nullopt, false, true};
    return {std::move(entry), damaged};
}

std::optional<QString> FirmwareJournal::Save(const FirmwareJournalEntry& entry) const {
    if (path_.isEmpty())
        return std::nullopt;
    // The folder is made first because SaveFileWhole refuses a missing folder; if mkpath fails,
    // the error comes from the save.
    QDir().mkpath(QFileInfo(path_).absolutePath());
    return SaveFileWhole(path_, FirmwareJournalJson(entry));
}

bool FirmwareJournal::Remove() const {
    if (path_.isEmpty())
        return true;
    QFile file(path_);
    // True when there is nothing to remove; otherwise the result of the removal.
    return !file.exists() || file.remove();
}

std::optional<QString> FirmwareJournal::Finish(FirmwareJournalEntry entry) const {
    if (path_.isEmpty())
        return std::nullopt;
    QFile file(path_);
    if (!file.exists() || file.remove())
        return std::nullopt;
    // The error is taken before open, which would replace it.
    const QString why = file.errorString();
    // Its folder takes no change, yet the file itself may: written in place.
    // Cut short, it reads as damaged, which offers nothing either.
    entry.finished = true;
    const QByteArray bytes = FirmwareJournalJson(entry);
    // Even when marking works, a message is returned so that the user learns the file remains.
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
        file.write(bytes) == bytes.size() && file.flush())
        return QStringLiteral("Журнал обновления ПО %1 не удалось удалить (%2); он отмечен как "
                              "завершённый, и продолжить это обновление предложено не будет")
            .arg(QuoteInput(path_), why);
    return QStringLiteral("Журнал обновления ПО %1 не удалось ни удалить (%2), ни отметить "
                          "завершённым: удалите его, иначе завершённое обновление будет "
                          "предложено продолжить")
        .arg(QuoteInput(path_), why);
}

} // namespace kavel

/*
 * Keeps the controller's voice table, a fixed 2048-byte block whose first 560 bytes are 40 entries
 * of 14 bytes, each a zero-terminated code page 1251 file name. The block can be shown as text
 * with one line per entry, and such text can be read back in. Reading text from a file goes
 * through ReadRegularFile, a per-line UTF-8 check, then VoiceTableFromText. VoiceTableFromText
 * checks every line with CheckVoiceName before NameToEntry writes any entry, so an error leaves
 * the block untouched. LoadDefaultVoiceTable fills the entries from kEvents.
 */
#include "VoiceTable.h"

#include "LocalFile.h"
#include "image/Encoding.h"

#include <QStringDecoder>

#include <algorithm>

namespace kavel {

namespace {

// text is UTF-8 and only shown to the user; file is a plain ASCII name copied byte for byte into
// the block.
struct VoiceEvent {
    const char* text;
    const char* file;
};

// The 40 spoken events and their default files, entry 1 first.
const VoiceEvent kEvents[kVoiceEntryCount] = {
    {"Запрос пароля", "PASS_ENT.WAV"},
    {"Неверный пароль", "PASS_ERR.WAV"},
    {"Фраза главного меню", "MAIN_.WAV"},
    {"Текущий режим работы - ОХРАНА", "ST_ARM.WAV"},
    {"Текущий режим работы - НАБЛЮДЕНИЕ", "ST_FREE.WAV"},
    {"Тревога по воходу 1", "ALARM_1.WAV"},
    {"Тревога по воходу 2", "ALARM_2.WAV"},
    {"Тревога по воходу 3", "ALARM_3.WAV"},
    {"Тревога по воходу 4", "ALARM_4.WAV"},
    {"Тревога по воходу 5", "ALARM_5.WAV"},
    {"Тревога по воходу 6", "ALARM_6.WAV"},
    {"Тревога по воходу 7", "ALARM_7.WAV"},
    {"Тревога по воходу 8", "ALARM_8.WAV"},
    {"Тревога по воходу 9", "ALARM_9.WAV"},
    {"Тревога по воходу 10", "ALARM_10.WAV"},
    {"Отключение внешнего питания", "POW_FAIL.WAV"},
    {"Восстановления внешнего питания", "POW_GOOD.WAV"},
    {"Разряд аккумулятора", "BAT_FAIL.WAV"},
    {"Перекючения на внешний микрофон", "SEL_MIC.WAV"},
    {"Выбран выход 1", "SEL_OUT1.WAV"},
    {"Выбран выход 2", "SEL_OUT2.WAV"},
    {"Выбран выход 3", "SEL_OUT3.WAV"},
    {"Выбран выход 4", "SEL_OUT4.WAV"},
    {"Выбрано реле 1", "SEL_REL1.WAV"},
    {"Выбрано реле 2", "SEL_REL2.WAV"},
    {"Выход1 - активное состояние", "ST_O1_HI.WAV"},
    {"Выход1 - неактивное состояние", "ST_O1_LO.WAV"},
    {"Выход2 - активное состояние", "ST_O2_HI.WAV"},
    {"Выход2 - неактивное состояние", "ST_O2_LO.WAV"},
    {"Выход3 - активное состояние", "ST_O3_HI.WAV"},
    {"Выход3 - неактивное состояние", "ST_O3_LO.WAV"},
    {"Выход4 - активное состояние", "ST_O4_HI.WAV"},
    {"Выход4 - неактивное состояние", "ST_O4_LO.WAV"},
    {"Реле1 - активное состояние", "ST_R1_HI.WAV"},
    {"Реле1 - неактивное состояние", "ST_R1_LO.WAV"},
    {"Реле2 - активное состояние", "ST_R2_HI.WAV"},
    {"Реле2 - неактивное состояние", "ST_R2_LO.WAV"},
    {"Фраза при смене ражима работы", "SEL_ARM.WAV"},
    {"Тревога - установка устройства в режим ОХРАНА", "AL_ARM_O.WAV"},
    {"Тревога - установка устройства в режим НАБЛЮДЕНИЕ", "AL_ARM_F.WAV"},
};

// Every public function checks the entry number first: an entry outside 1 to 40 reads as empty or
// leaves the block as it was.
bool ValidEntry(int entry) {
    return entry >= 1 && entry <= kVoiceEntryCount;
}
// Entry 1 starts at 0 and entry 40 at 14 × 39 = 546, so the last entry ends at byte 559, just
// before the check byte at 560.
int EntryOffset(int entry) {
    return kVoiceEntrySize * (entry - 1);
}

} // namespace

QString EntryToName(const VoiceTableBlock& block, int entry) {
    if (!ValidEntry(entry))
        return {};
    const char* p = reinterpret_cast<const char*>(block.data() + EntryOffset(entry));
    int n = 0;
    // A name ends at the first zero byte, or after all 14 bytes when there is none, so a read
    // never runs into the next entry.
    while (n < kVoiceEntrySize && p[n] != 0)
        ++n;
    return FromCp1251(p, n);
}

void NameToEntry(VoiceTableBlock& block, int entry, const QString& name) {
    if (!ValidEntry(entry))
        return;
    // At most 12 characters, so that both zero bytes stay inside the entry.
    // File names come from the device listing in code page 1251; a character
    // without a byte there (which such a name cannot hold) is stored as '?'.
    const QByteArray bytes = ToCp1251(name.left(kVoiceNameMax));
    auto* p = block.data() + EntryOffset(entry);
    // For "A.WAV" (5 bytes) the zeros go to offsets 5 and 6 and bytes 7 to 13 keep their old
    // content; EntryToName stops at the first zero, so that content is never read.
    std::copy(bytes.begin(), bytes.end(), p);
    p[bytes.size()] = 0;
    p[bytes.size() + 1] = 0;
}

std::optional<QString> CheckVoiceName(const QString& name) {
    // The length is counted in UTF-16 units before anything else is checked, so an overlong name
    // is reported as too long even if it also holds control characters.
    if (name.size() > kVoiceNameMax)
        return QStringLiteral("имя файла '%1' длиннее %2 символов")
            .arg(QuoteInput(name))
            .arg(kVoiceNameMax);
    for (QChar c : name) {
        if (c.category() == QChar::Other_Control)
            return QStringLiteral("имя файла содержит управляющий символ");
    }
    if (!IsCp1251Text(name))
        return QStringLiteral("имя файла '%1' %2")
            .arg(QuoteInput(name), QString::fromUtf8(kNotInCp1251));
    return std::nullopt;
}

QString VoiceTableToText(const VoiceTableBlock& block) {
    QString text;
    for (int entry = 1; entry <= kVoiceEntryCount; ++entry)
        text += EntryToName(block, entry) + QLatin1Char('\n');
    return text;
}

std::optional<QString> VoiceTableFromText(const QString& text, VoiceTableBlock& block) {
    // "A\nB\n" splits into "A", "B" and "", and the empty last piece is then dropped; "A\n\n"
    // keeps one empty second line, so entry 2 is cleared; an empty text gives no lines and clears
    // every entry.
    QStringList lines = text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast(); // the newline that ends the last line
    // 41 or more lines are refused before any single line is checked.
    if (lines.size() > kVoiceEntryCount)
        return QStringLiteral("строк больше, чем событий (%1)").arg(kVoiceEntryCount);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // Lines saved with CRLF endings lose the carriage return here, before they are checked.
        if (lines[i].endsWith(QLatin1Char('\r')))
            lines[i].chop(1);
        if (const auto why = CheckVoiceName(lines[i]))
            return QStringLiteral("строка %1: %2").arg(i + 1).arg(*why);
    }
    // Writes happen only after every line has passed; entries past the last line get an empty
    // name, which is two zero bytes at the start of the entry.
    for (int entry = 1; entry <= kVoiceEntryCount; ++entry)
        NameToEntry(block, entry, entry <= lines.size() ? lines[entry - 1] : QString());
    return std::nullopt;
}

std::optional<QString> LoadVoiceTableFile(const QString& path, VoiceTableBlock& block) {
    // A voice table file holds 40 short lines; anything much larger is not one.
    constexpr qint64 kMaxVoiceTextBytes = 64 * 1024;
    QByteArray text;
    if (const auto error = ReadRegularFile(path, kMaxVoiceTextBytes, &text))
        return error;
    // ReadRegularFile returns up to 64 KiB + 1 bytes, so a size above the limit means the file is
    // longer than the limit.
    if (text.size() > kMaxVoiceTextBytes)
        return QStringLiteral("%1: not a voice table (too large)").arg(QuoteInput(path));
    // Bytes that are no UTF-8 would come out as replacement characters and
    // be refused as missing from code page 1251, which misleads: the file's
    // encoding is what is wrong.
    const QByteArrayList lines = text.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // Each line gets its own decoder, so the error names the exact line; the decoded text is
        // thrown away because only the error flag matters here.
        QStringDecoder utf8(QStringDecoder::Utf8);
        (void)QString(utf8(lines[i]));
        if (utf8.hasError())
            return QStringLiteral("%1: строка %2 не в кодировке UTF-8; сохраните файл в UTF-8")
                .arg(QuoteInput(path))
                .arg(i + 1);
    }
    if (const auto error = VoiceTableFromText(QString::fromUtf8(text), block))
        return QStringLiteral("%1: %2").arg(QuoteInput(path), *error);
    return std::nullopt;
}

QString VoiceEventText(int entry) {
    return ValidEntry(entry) ? QString::fromUtf8(kEvents[entry - 1].text) : QString();
}

QString DefaultVoiceFileName(int entry) {
    return ValidEntry(entry) ? QString::fromLatin1(kEvents[entry - 1].file) : QString();
}

void LoadDefaultVoiceTable(VoiceTableBlock& block) {
    // Bytes 0 to 560 are zeroed, the check byte included, so the names copied below need no
    // terminator of their own; bytes 561 to 2047 keep their content.
    std::fill(block.begin(), block.begin() + kVoiceUsedBytes, 0);
    for (int entry = 1; entry <= kVoiceEntryCount; ++entry) {
        const char* file = kEvents[entry - 1].file;
        std::copy(file, file + qstrlen(file), block.begin() + EntryOffset(entry));
    }
}

bool IsDeviceFile(const QStringList& deviceFileList, const QString& name) {
    // An exact match: "pass_ent.wav" does not match "PASS_ENT.WAV".
    return deviceFileList.contains(name, Qt::CaseSensitive);
}

} // namespace kavel

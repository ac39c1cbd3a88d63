/*
 * Turns option texts into checked values for the simulator's settings. ParseNumber reads integers,
 * IntValue and SeedValue bound them by range, and CodeValue splits the CODE[=VALUE] form used by
 * the per-command options. Each checker either writes its out parameter and returns true, or
 * prints one "kavel-sim: ..." line through Refuse and returns false without writing. The results
 * land in the caller's SimFailures, SimLive or key bytes, so a refused text leaves those
 * untouched.
 */
#include "OptionValues.h"

#include <QRegularExpression>

#include <charconv>
#include <chrono>

namespace kavel::simprogram {

namespace {

// Every refusal reads "kavel-sim: ..." on a line of its own; false, for the
// caller to return.
bool Refuse(QTextStream& err, const QString& message) {
    err << "kavel-sim: " << message << '\n';
    return false;
}

} // namespace

std::optional<long long> ParseNumber(const QString& text) {
    const QByteArray bytes = text.toLatin1();
    const char* first = bytes.constData();
    const char* const last = first + bytes.size();
    int base = 10;
    // Needs more than two bytes, so a bare "0x" stays decimal and then fails because parsing stops
    // at the 'x'; "0x1F" gives 31.
    if (bytes.size() > 2 && first[0] == '0' && (first[1] == 'x' || first[1] == 'X')) {
        first += 2;
        base = 16;
        // from_chars would take a sign here too.
        if (*first == '-')
            return std::nullopt;
    }
    long long value = 0;
    const auto [end, error] = std::from_chars(first, last, value, base);
    // Refuses text with trailing junk, a value too large for long long (result_out_of_range), and
    // empty text; from_chars accepts no leading '+', so "+5" is refused as well.
    if (error != std::errc() || end != last || first == last)
        return std::nullopt;
    return value;
}

bool IntValue(const QString& text, int min, int max, const char* option, int* out,
              QTextStream& err) {
    const std::optional<long long> value = ParseNumber(text);
    // In one pass, so that a % in the text is not taken for a place.
    if (!value || *value < min || *value > max)
        return Refuse(
            err, QStringLiteral("%1: '%2' is not a number from %3 to %4")
                     .arg(QLatin1String(option), text, QString::number(min), QString::number(max)));
    *out = static_cast<int>(*value);
    return true;
}

bool SeedValue(const QString& text, const char* option, std::uint64_t* out, QTextStream& err) {
    const std::optional<long long> seed = ParseNumber(text);
    if (!seed || *seed < 0 || *seed > 0xFFFFFFFFLL)
        return Refuse(err, QStringLiteral("%1: '%2' is not a number from 0 to 4294967295")
                               .arg(QLatin1String(option), text));
    *out = static_cast<std::uint64_t>(*seed);
    return true;
}

bool RateValue(const QString& text, const char* option, double* out, QTextStream& err) {
    const QByteArray bytes = text.toLatin1();
    const char* const last = bytes.constData() + bytes.size();
    double value = 0;
    // from_chars with no format flag accepts fixed or exponent notation and also "inf" and "nan";
    // the range test below refuses those.
    const auto [end, error] = std::from_chars(bytes.constData(), last, value);
    // Written so that NaN fails too.
    if (error != std::errc() || end != last || !(value >= 0 && value <= 1))
        return Refuse(err, QStringLiteral("%1: '%2' is not a probability from 0 to 1")
                               .arg(QLatin1String(option), text));
    *out = value;
    return true;
}

namespace {

// "CODE" or "CODE=VALUE" of the per-command options: the code and the text
// after '=' (empty when there is none).
bool CodeValue(const QString& text, const char* option, int* code, QString* value,
               QTextStream& err) {
    // Splits at the first '=': "65=item" gives code 65 and field "item"; "=item" leaves an empty
    // code, which IntValue refuses.
    const qsizetype eq = text.indexOf(QLatin1Char('='));
    *value = eq < 0 ? QString() : text.mid(eq + 1);
    return IntValue(eq < 0 ? text : text.left(eq), 0, 255, option, code, err);
}

} // namespace

bool WrongEchoValue(const QString& text, SimFailures& failures, QTextStream& err) {
    int code = 0;
    QString field;
    if (!CodeValue(text, "--wrong-echo", &code, &field, err))
        return false;
    const auto command = static_cast<std::uint8_t>(code);
    // Tests for '=' rather than an empty field, so "65=" is refused as an unknown field instead of
    // taking the default.
    if (!text.contains(QLatin1Char('=')))
        failures.wrongEcho[command] = DefaultEchoField(command);
    else if (field == QLatin1String("number"))
        failures.wrongEcho[command] = EchoField::Number;
    else if (field == QLatin1String("item"))
        failures.wrongEcho[command] = EchoField::Item;
    else if (field == QLatin1String("code"))
        failures.wrongEcho[command] = EchoField::Code;
    else
        return Refuse(err,
                      QStringLiteral("--wrong-echo: '%1' is not number, item or code").arg(field));
    return true;
}

bool StatusValue(const QString& text, SimFailures& failures, QTextStream& err) {
    int code = 0;
    QString statusText;
    if (!CodeValue(text, "--status", &code, &statusText, err))
        return false;
    // A code whose reply has no status byte is refused before the form is checked, so "7" and
    // "7=3" give the same message.
    if (!HasStatusByte(static_cast<std::uint8_t>(code)))
        return Refuse(
            err, QStringLiteral("--status: the reply to code %1 has no status byte").arg(code));
    if (!text.contains(QLatin1Char('=')))
        return Refuse(err, QStringLiteral("--status: '%1' is not CODE=N").arg(text));
    int status = 0;
    // Status 0 is outside the accepted range, so every stored status is nonzero.
    if (!IntValue(statusText, 1, 255, "--status", &status, err))
        return false;
    failures.status[static_cast<std::uint8_t>(code)] = static_cast<std::uint8_t>(status);
    return true;
}

bool KeyValue(const QString& text, KeyCodeBytes* code, QTextStream& err) {
    QString hex = text;
    // Only spaces are dropped; a tab or other blank makes the pattern fail.
    hex.remove(QLatin1Char(' '));
    static const QRegularExpression kHex(QStringLiteral("^[0-9A-Fa-f]{16}$"));
    if (!kHex.match(hex).hasMatch())
        return Refuse(err, QStringLiteral("--key: '%1' is not 16 hexadecimal digits").arg(text));
    const QByteArray bytes = QByteArray::fromHex(hex.toLatin1());
    // Reverses the order: for "0011223344556677" the last pair 0x77 lands at index 0 and the first
    // pair 0x00 at index 7.
    for (int i = 0; i < kKeyCodeBytes; ++i)
        (*code)[static_cast<std::size_t>(i)] =
            static_cast<std::uint8_t>(bytes[kKeyCodeBytes - 1 - i]);
    return true;
}

bool FobAfterValue(const QString& text, SimLive& live, QTextStream& err) {
    if (text == QLatin1String("never")) {
        // "never" clears any delay an earlier --fob-after set, so the last such option decides.
        live.fobPressAfter.reset();
        return true;
    }
    const std::optional<long long> seconds = ParseNumber(text);
    if (!seconds || *seconds < 0 || *seconds > 3600)
        return Refuse(
            err,
            QStringLiteral("--fob-after: '%1' is not a number from 0 to 3600 or never").arg(text));
    live.fobPressAfter = std::chrono::seconds(*seconds);
    return true;
}

} // namespace kavel::simprogram

#include "OptionValues.h"

#include <QRegularExpression>

#include <charconv>
#include <chrono>
#include <cstdio>

namespace kavel::simprogram {

std::optional<long long> ParseNumber(const QString& text) {
    const QByteArray bytes = text.toLatin1();
    const char* first = bytes.constData();
    const char* const last = first + bytes.size();
    int base = 10;
    if (bytes.size() > 2 && first[0] == '0' && (first[1] == 'x' || first[1] == 'X')) {
        first += 2;
        base = 16;
        // from_chars would take a sign here too.
        if (*first == '-')
            return std::nullopt;
    }
    long long value = 0;
    const auto [end, error] = std::from_chars(first, last, value, base);
    if (error != std::errc() || end != last || first == last)
        return std::nullopt;
    return value;
}

bool IntValue(const QString& text, int min, int max, const char* option, int* out) {
    const std::optional<long long> value = ParseNumber(text);
    if (!value || *value < min || *value > max) {
        std::fprintf(stderr, "kavel-sim: %s: '%s' is not a number from %d to %d\n", option,
                     text.toLocal8Bit().constData(), min, max);
        return false;
    }
    *out = static_cast<int>(*value);
    return true;
}

bool SeedValue(const QString& text, const char* option, std::uint64_t* out) {
    const std::optional<long long> seed = ParseNumber(text);
    if (!seed || *seed < 0 || *seed > 0xFFFFFFFFLL) {
        std::fprintf(stderr, "kavel-sim: %s: '%s' is not a number from 0 to 4294967295\n", option,
                     text.toLocal8Bit().constData());
        return false;
    }
    *out = static_cast<std::uint64_t>(*seed);
    return true;
}

bool RateValue(const QString& text, const char* option, double* out) {
    const QByteArray bytes = text.toLatin1();
    const char* const last = bytes.constData() + bytes.size();
    double value = 0;
    const auto [end, error] = std::from_chars(bytes.constData(), last, value);
    // Written so that NaN fails too.
    if (error != std::errc() || end != last || !(value >= 0 && value <= 1)) {
        std::fprintf(stderr, "kavel-sim: %s: '%s' is not a probability from 0 to 1\n", option,
                     text.toLocal8Bit().constData());
        return false;
    }
    *out = value;
    return true;
}

namespace {

// "CODE" or "CODE=VALUE" of the per-command options: the code and the text
// after '=' (empty when there is none).
bool CodeValue(const QString& text, const char* option, int* code, QString* value) {
    const qsizetype eq = text.indexOf(QLatin1Char('='));
    *value = eq < 0 ? QString() : text.mid(eq + 1);
    return IntValue(eq < 0 ? text : text.left(eq), 0, 255, option, code);
}

} // namespace

bool WrongEchoValue(const QString& text, SimFailures& failures) {
    int code = 0;
    QString field;
    if (!CodeValue(text, "--wrong-echo", &code, &field))
        return false;
    const auto command = static_cast<std::uint8_t>(code);
    if (!text.contains(QLatin1Char('=')))
        failures.wrongEcho[command] = DefaultEchoField(command);
    else if (field == QLatin1String("number"))
        failures.wrongEcho[command] = EchoField::Number;
    else if (field == QLatin1String("item"))
        failures.wrongEcho[command] = EchoField::Item;
    else if (field == QLatin1String("code"))
        failures.wrongEcho[command] = EchoField::Code;
    else {
        std::fprintf(stderr, "kavel-sim: --wrong-echo: '%s' is not number, item or code\n",
                     field.toLocal8Bit().constData());
        return false;
    }
    return true;
}

bool StatusValue(const QString& text, SimFailures& failures) {
    int code = 0;
    QString statusText;
    if (!CodeValue(text, "--status", &code, &statusText))
        return false;
    if (!HasStatusByte(static_cast<std::uint8_t>(code))) {
        std::fprintf(stderr, "kavel-sim: --status: the reply to code %d has no status byte\n",
                     code);
        return false;
    }
    if (!text.contains(QLatin1Char('='))) {
        std::fprintf(stderr, "kavel-sim: --status: '%s' is not CODE=N\n",
                     text.toLocal8Bit().constData());
        return false;
    }
    int status = 0;
    if (!IntValue(statusText, 1, 255, "--status", &status))
        return false;
    failures.status[static_cast<std::uint8_t>(code)] = static_cast<std::uint8_t>(status);
    return true;
}

bool KeyValue(const QString& text, KeyCodeBytes* code) {
    QString hex = text;
    hex.remove(QLatin1Char(' '));
    static const QRegularExpression kHex(QStringLiteral("^[0-9A-Fa-f]{16}$"));
    if (!kHex.match(hex).hasMatch()) {
        std::fprintf(stderr, "kavel-sim: --key: '%s' is not 16 hexadecimal digits\n",
                     text.toLocal8Bit().constData());
        return false;
    }
    const QByteArray bytes = QByteArray::fromHex(hex.toLatin1());
    for (int i = 0; i < kKeyCodeBytes; ++i)
        (*code)[static_cast<std::size_t>(i)] =
            static_cast<std::uint8_t>(bytes[kKeyCodeBytes - 1 - i]);
    return true;
}

bool FobAfterValue(const QString& text, SimLive& live) {
    if (text == QLatin1String("never")) {
        live.fobPressAfter.reset();
        return true;
    }
    const std::optional<long long> seconds = ParseNumber(text);
    if (!seconds || *seconds < 0 || *seconds > 3600) {
        std::fprintf(stderr,
                     "kavel-sim: --fob-after: '%s' is not a number from 0 to 3600 or never\n",
                     text.toLocal8Bit().constData());
        return false;
    }
    live.fobPressAfter = std::chrono::seconds(*seconds);
    return true;
}

} // namespace kavel::simprogram

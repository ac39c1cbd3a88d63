#include "ArchiveLocation.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QList>
#include <QRegularExpression>
#include <QStandardPaths>

#include <algorithm>

namespace kavel {

namespace {

const QString kPasswordInText =
    QStringLiteral("Пароль в адресе архива не принимается: запишите его в файл паролей и укажите "
                   "файл параметром passfile");
const QString kNotParsed =
    QStringLiteral("Адрес архива не разобран: ожидается "
                   "postgresql://пользователь@сервер:порт/база?passfile=/путь");
const QString kBadPercent =
    QStringLiteral("Адрес архива не разобран: за знаком % должны идти две шестнадцатеричные "
                   "цифры, не 00");
const QString kNotPairs =
    QStringLiteral("Адрес архива не разобран: параметры пишутся как имя=значение");
const QString kOneServer = QStringLiteral("В адресе архива может быть только один сервер");
// What a text stands for when it cannot be shown: where a password in it
// ends is not known.
const QString kHidden = QStringLiteral("(адрес не разобран)");
const QString kMask = QStringLiteral("***");

// Blanks at either end, the invisible ones too (a byte order mark pasted
// with the text), would otherwise turn a connection text into a file name.
bool IsBlank(QChar c) {
    return c.isSpace() || c.category() == QChar::Other_Format ||
           c.category() == QChar::Other_Control;
}

QString Trimmed(const QString& text) {
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && IsBlank(text[from]))
        ++from;
    while (to > from && IsBlank(text[to - 1]))
        --to;
    return text.mid(from, to - from);
}

enum class Form {
    Empty,
    File,
    Memory,       // SQLite's database in memory
    SqliteUri,    // file:... as SQLite reads it
    Uri,          // postgresql://...
    Keywords,     // host=... dbname=...
    BrokenUri,    // postgresql: without the two slashes
    OtherAddress, // scheme://... of some other kind
};

qsizetype UriPrefix(const QString& t) {
    for (const QLatin1String prefix :
         {QLatin1String("postgresql://"), QLatin1String("postgres://")})
        if (t.startsWith(prefix, Qt::CaseInsensitive))
            return prefix.size();
    return 0;
}

// Told apart as libpq tells them (a URI, or "keyword=value" pairs), on the
// trimmed text, with the near misses caught before they could pass for a
// file's name.
Form FormOf(const QString& t) {
    static const QRegularExpression keyword(
        QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*[ \\t\\n\\r\\f\\v]*="));
    static const QRegularExpression address(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+://"));
    if (t.isEmpty())
        return Form::Empty;
    if (UriPrefix(t) > 0)
        return Form::Uri;
    if (t.startsWith(QLatin1String("postgresql:"), Qt::CaseInsensitive) ||
        t.startsWith(QLatin1String("postgres:"), Qt::CaseInsensitive))
        return Form::BrokenUri;
    if (keyword.match(t).hasMatch())
        return Form::Keywords;
    if (t.startsWith(QLatin1String("file:"), Qt::CaseInsensitive))
        return Form::SqliteUri;
    if (address.match(t).hasMatch())
        return Form::OtherAddress;
    if (t.compare(QLatin1String(":memory:"), Qt::CaseInsensitive) == 0)
        return Form::Memory;
    return Form::File;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// libpq's decoding of a URI's parts: "%XX" is a byte; a broken sequence or
// "%00" is refused. Loosely, they stay as written: what a reader takes the
// text for.
std::optional<QString> PercentDecoded(QStringView raw, bool loosely) {
    const QByteArray in = raw.toUtf8();
    QByteArray out;
    for (qsizetype i = 0; i < in.size(); ++i) {
        if (in[i] != '%') {
            out += in[i];
            continue;
        }
        const int hi = i + 1 < in.size() ? HexValue(in[i + 1]) : -1;
        const int lo = i + 2 < in.size() ? HexValue(in[i + 2]) : -1;
        const int byte = hi < 0 || lo < 0 ? -1 : hi * 16 + lo;
        if (byte <= 0) {
            if (!loosely)
                return std::nullopt;
            out += in[i];
            continue;
        }
        out += char(byte);
        i += 2;
    }
    return QString::fromUtf8(out);
}

// The last look, past any parse: "user:secret@" at the start of a part, or
// "password=" anywhere, in the text percent-decoded. When `masked`, what
// this file's own "***" stands in for does not count.
bool ShowsPassword(const QString& text, bool masked) {
    static const QRegularExpression any(
        QStringLiteral("(?:^|[/\\s])[^/\\\\@\\s]*:[^/\\\\@\\s]*@|password\\s*="),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression unmasked(
        QStringLiteral("(?:^|[/\\s])[^/\\\\@\\s]*:[^/\\\\@\\s]*[^/\\\\@\\s:*][^/\\\\@\\s]*@"
                       "|password\\s*+=\\s*+(?!\\*\\*\\*(?:[\\s&]|$))"),
        QRegularExpression::CaseInsensitiveOption);
    const QString decoded = *PercentDecoded(text, true);
    return (masked ? unmasked : any).match(decoded).hasMatch();
}

// One keyword and its value, as libpq would store them; from and to bound
// the value as written, for masking.
struct Item {
    QString key;
    QString value;
    qsizetype from;
    qsizetype to;
};

struct Tokens {
    QList<Item> items;
    QString fault; // the first thing in the text libpq would not take
    bool manyHosts = false;
};

void Add(Tokens& tokens, const QString& t, const QString& key, qsizetype from, qsizetype to) {
    const QStringView raw = QStringView(t).mid(from, to - from);
    std::optional<QString> value = PercentDecoded(raw, false);
    if (!value) {
        if (tokens.fault.isEmpty())
            tokens.fault = kBadPercent;
        value = PercentDecoded(raw, true);
    }
    tokens.items.append({key, *value, from, to});
}

// As libpq splits a URI: "user[:password]@" only when an '@' comes before
// any '/', hosts with their ports separated by ',', the database up to '?',
// then "key=value" pairs separated by '&'; every part percent-decoded.
Tokens UriTokens(const QString& t) {
    Tokens tokens;
    const qsizetype n = t.size();
    const auto at = [&](qsizetype i) { return i < n ? t[i] : QChar(); };
    const auto endsHost = [](QChar c) {
        return c.isNull() || c == QLatin1Char(':') || c == QLatin1Char('/') ||
               c == QLatin1Char('?') || c == QLatin1Char(',');
    };
    qsizetype p = UriPrefix(t);
    qsizetype q = p;
    while (q < n && t[q] != QLatin1Char('@') && t[q] != QLatin1Char('/'))
        ++q;
    if (at(q) == QLatin1Char('@')) {
        qsizetype u = p;
        while (t[u] != QLatin1Char(':') && t[u] != QLatin1Char('@'))
            ++u;
        if (u > p)
            Add(tokens, t, QStringLiteral("user"), p, u);
        if (t[u] == QLatin1Char(':'))
            Add(tokens, t, QStringLiteral("password"), u + 1, q);
        p = q + 1;
    }
    QChar end;
    for (;;) {
        qsizetype hostFrom = p;
        qsizetype hostTo = p;
        if (at(p) == QLatin1Char('[')) {
            hostFrom = ++p;
            while (p < n && t[p] != QLatin1Char(']'))
                ++p;
            hostTo = p++;
            if (hostTo >= n || hostTo == hostFrom || !endsHost(at(p))) {
                tokens.fault = kNotParsed;
                return tokens;
            }
        } else {
            while (!endsHost(at(p)))
                ++p;
            hostTo = p;
        }
        if (hostTo > hostFrom)
            Add(tokens, t, QStringLiteral("host"), hostFrom, hostTo);
        end = at(p);
        if (end == QLatin1Char(':')) {
            const qsizetype portFrom = ++p;
            while (p < n && t[p] != QLatin1Char('/') && t[p] != QLatin1Char('?') &&
                   t[p] != QLatin1Char(','))
                ++p;
            if (p > portFrom)
                Add(tokens, t, QStringLiteral("port"), portFrom, p);
            end = at(p);
        }
        if (end != QLatin1Char(','))
            break;
        tokens.manyHosts = true;
        ++p;
    }
    if (end == QLatin1Char('/')) {
        const qsizetype dbFrom = ++p;
        while (p < n && t[p] != QLatin1Char('?'))
            ++p;
        if (p > dbFrom)
            Add(tokens, t, QStringLiteral("dbname"), dbFrom, p);
        end = at(p);
    }
    if (end.isNull())
        return tokens;
    for (++p; p < n;) {
        qsizetype q2 = p;
        qsizetype equals = -1;
        while (q2 < n && t[q2] != QLatin1Char('&')) {
            if (t[q2] == QLatin1Char('=')) {
                if (equals >= 0 && tokens.fault.isEmpty())
                    tokens.fault = kNotPairs;
                if (equals < 0)
                    equals = q2;
            }
            ++q2;
        }
        if (equals < 0) {
            if (tokens.fault.isEmpty())
                tokens.fault = kNotPairs;
        } else {
            std::optional<QString> key = PercentDecoded(QStringView(t).mid(p, equals - p), false);
            if (!key) {
                if (tokens.fault.isEmpty())
                    tokens.fault = kBadPercent;
                key = PercentDecoded(QStringView(t).mid(p, equals - p), true);
            }
            Add(tokens, t, *key, equals + 1, q2);
        }
        p = q2 + 1;
    }
    return tokens;
}

bool IsCSpace(QChar c) {
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') ||
           c == QLatin1Char('\r') || c == QLatin1Char('\f') || c == QLatin1Char('\v');
}

// As libpq reads "keyword = value" pairs: blanks around '=', a value quoted
// with '...' or running to the next blank, '\' taking the next character
// as it is.
Tokens KeywordTokens(const QString& t) {
    Tokens tokens;
    const qsizetype n = t.size();
    qsizetype p = 0;
    while (p < n) {
        if (IsCSpace(t[p])) {
            ++p;
            continue;
        }
        const qsizetype nameFrom = p;
        while (p < n && t[p] != QLatin1Char('=') && !IsCSpace(t[p]))
            ++p;
        const QString name = t.mid(nameFrom, p - nameFrom);
        while (p < n && IsCSpace(t[p]))
            ++p;
        if (p >= n || t[p] != QLatin1Char('=')) {
            if (tokens.fault.isEmpty())
                tokens.fault = kNotPairs;
            continue;
        }
        ++p;
        while (p < n && IsCSpace(t[p]))
            ++p;
        const qsizetype valueFrom = p;
        const bool quoted = p < n && t[p] == QLatin1Char('\'');
        if (quoted)
            ++p;
        QString value;
        bool closed = !quoted;
        while (p < n) {
            if (t[p] == QLatin1Char('\\')) {
                if (++p < n)
                    value += t[p++];
                continue;
            }
            if (quoted && t[p] == QLatin1Char('\'')) {
                ++p;
                closed = true;
                break;
            }
            if (!quoted && IsCSpace(t[p]))
                break;
            value += t[p++];
        }
        if (!closed && tokens.fault.isEmpty())
            tokens.fault = QStringLiteral("Адрес архива не разобран: не закрыта кавычка");
        tokens.items.append({name, value, valueFrom, p});
    }
    return tokens;
}

Tokens TokensOf(const QString& t, Form form) {
    return form == Form::Uri ? UriTokens(t) : KeywordTokens(t);
}

bool IsPasswordKey(const QString& key) {
    return key.contains(QLatin1String("password"), Qt::CaseInsensitive);
}

struct Span {
    qsizetype from;
    qsizetype to;
};

// Where the text holds a password: the value of any password key (in any
// letter case, sslpassword too), what follows a ':' in a user name ("user%3A
// secret@" is a password however libpq takes it), and any value that reads
// as a connection text with one.
QList<Span> Secrets(const QString& t, const Tokens& tokens) {
    static const QRegularExpression colon(QStringLiteral(":|%3a"),
                                          QRegularExpression::CaseInsensitiveOption);
    QList<Span> secrets;
    for (const Item& item : tokens.items) {
        if (IsPasswordKey(item.key)) {
            secrets.append({item.from, item.to});
        } else if (item.key.compare(QLatin1String("user"), Qt::CaseInsensitive) == 0 &&
                   item.value.contains(QLatin1Char(':'))) {
            // A quoted value is masked whole, quotes and all.
            const QString raw = t.mid(item.from, item.to - item.from);
            const QRegularExpressionMatch m = colon.match(raw);
            const bool whole = !m.hasMatch() || raw.startsWith(QLatin1Char('\''));
            secrets.append({whole ? item.from : item.from + m.capturedEnd(), item.to});
        } else if (ShowsPassword(item.value, false)) {
            secrets.append({item.from, item.to});
        }
    }
    return secrets;
}

// A key is named in a message only when it is a plain word.
QString UnknownKey(const QString& key) {
    static const QRegularExpression word(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]{0,39}$"));
    return word.match(key).hasMatch()
               ? QStringLiteral("Неизвестный параметр адреса архива: %1").arg(key)
               : QStringLiteral("Неизвестный параметр адреса архива");
}

// The fields libpq would take from the pairs, with passwords passed over
// (refused before this, or to be masked).
std::optional<PostgresLocation> LocationOf(const Tokens& tokens, QString* error) {
    const auto fail = [error](const QString& message) {
        *error = message;
        return std::optional<PostgresLocation>();
    };
    if (!tokens.fault.isEmpty())
        return fail(tokens.fault);
    if (tokens.manyHosts)
        return fail(kOneServer);
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,5}$"));
    PostgresLocation pg;
    for (const Item& item : tokens.items) {
        const QString& key = item.key;
        const QString& value = item.value;
        if (IsPasswordKey(key))
            continue;
        if (key == QLatin1String("host")) {
            if (value.contains(QLatin1Char(',')))
                return fail(kOneServer);
            if (value.contains(QLatin1Char('@')))
                return fail(kNotParsed);
            pg.host = value; // a socket folder when it starts with '/'
        } else if (key == QLatin1String("port")) {
            if (value.contains(QLatin1Char(',')))
                return fail(kOneServer);
            pg.port = value.isEmpty() ? -1 : value.toInt();
            if (!value.isEmpty() &&
                (!digits.match(value).hasMatch() || pg.port < 1 || pg.port > 65535))
                return fail(
                    QStringLiteral("Порт в адресе архива должен быть числом от 1 до 65535"));
        } else if (key == QLatin1String("user")) {
            pg.user = value;
        } else if (key == QLatin1String("dbname")) {
            pg.database = value;
        } else if (key == QLatin1String("passfile")) {
            pg.passfile = value;
        } else if (key == QLatin1String("connect_timeout")) {
            bool ok = false;
            pg.connectTimeoutSeconds = value.toInt(&ok);
            if (!ok || pg.connectTimeoutSeconds < 1)
                return fail(QStringLiteral("Параметр connect_timeout адреса архива должен быть "
                                           "числом секунд"));
        } else {
            return fail(UnknownKey(key));
        }
    }
    // The driver joins its options with ';', so a path holding one would
    // split into two options.
    if (pg.passfile.contains(QLatin1Char(';')))
        return fail(QStringLiteral("Путь к файлу паролей не может содержать ';'"));
    return pg;
}

bool NamesAFolder(const QString& text, const QString& t) {
#ifdef Q_OS_WIN
    if (t.endsWith(QLatin1Char('\\')))
        return true;
#endif
    return t.endsWith(QLatin1Char('/')) || QFileInfo(text).isDir();
}

} // namespace

std::optional<ArchiveLocation> ParseArchiveLocation(const QString& text, QString* error) {
    const QString t = Trimmed(text);
    const Form form = FormOf(t);
    if (form == Form::Empty) {
        *error = QStringLiteral("Не указан файл архива");
        return std::nullopt;
    }
    if (ShowsPassword(t, false)) {
        *error = kPasswordInText;
        return std::nullopt;
    }
    switch (form) {
    case Form::Uri:
    case Form::Keywords: {
        const Tokens tokens = TokensOf(t, form);
        if (!Secrets(t, tokens).isEmpty()) {
            *error = kPasswordInText;
            return std::nullopt;
        }
        if (std::optional<PostgresLocation> pg = LocationOf(tokens, error))
            return *pg;
        return std::nullopt;
    }
    case Form::BrokenUri:
        *error = kNotParsed;
        return std::nullopt;
    case Form::OtherAddress:
        *error = QStringLiteral("Архив задаётся путём к файлу или адресом postgresql://…; "
                                "адрес другого вида не принимается");
        return std::nullopt;
    case Form::Memory:
        *error = QStringLiteral("Архив должен быть файлом: база SQLite в памяти (:memory:) "
                                "ничего не сохранит");
        return std::nullopt;
    case Form::SqliteUri:
        *error = QStringLiteral("Архив должен быть файлом: укажите путь к нему, а не адрес file:");
        return std::nullopt;
    case Form::Empty:
    case Form::File:
        break;
    }
    // A folder is refused here, before SQLite could make a file of a name
    // that ends in a separator.
    if (NamesAFolder(text, t)) {
        *error =
            QStringLiteral("%1 — это папка, а не файл архива").arg(QDir::toNativeSeparators(t));
        return std::nullopt;
    }
    return SqliteLocation{text};
}

QString DescribeLocation(const ArchiveLocation& location) {
    if (const auto* file = std::get_if<SqliteLocation>(&location))
        return QDir::toNativeSeparators(file->path);
    const auto& pg = std::get<PostgresLocation>(location);
    QString text = QStringLiteral("postgresql://");
    if (!pg.user.isEmpty())
        text += pg.user + QLatin1Char('@');
    text += pg.host.startsWith(QLatin1Char('/')) ? QString() : pg.host;
    if (pg.port >= 0)
        text += QLatin1Char(':') + QString::number(pg.port);
    text += QLatin1Char('/') + pg.database;
    return text;
}

QString MaskedLocation(const QString& text) {
    const QString t = Trimmed(text);
    const Form form = FormOf(t);
    switch (form) {
    case Form::Empty:
        return QStringLiteral("(не указан)");
    case Form::File:
    case Form::Memory:
        return ShowsPassword(t, false) ? kHidden : text;
    case Form::SqliteUri:
    case Form::BrokenUri:
    case Form::OtherAddress:
        return kHidden;
    case Form::Uri:
    case Form::Keywords:
        break;
    }
    const Tokens tokens = TokensOf(t, form);
    QString unused;
    if (!LocationOf(tokens, &unused))
        return kHidden;
    QList<Span> secrets = Secrets(t, tokens);
    std::sort(secrets.begin(), secrets.end(),
              [](const Span& a, const Span& b) { return a.from > b.from; });
    QString masked = t;
    for (const Span& s : secrets)
        masked.replace(s.from, s.to - s.from, kMask);
    return ShowsPassword(masked, true) ? kHidden : masked;
}

namespace {

// The program's data folder, one for the window and kavelctl (whose
// application names differ): where the firmware journal lives too.
QString DataFolder() {
#ifdef Q_OS_WIN
    const QString appData = qEnvironmentVariable("APPDATA");
    if (!appData.isEmpty())
        return QDir::fromNativeSeparators(appData) + QStringLiteral("/Kavel");
#endif
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/kavel");
}

} // namespace

QString DefaultArchivePath() {
    return DataFolder() + QStringLiteral("/archive.sqlite");
}

QString DefaultOutboxPath(const QString& destination) {
    const QString hash = QString::fromLatin1(
        QCryptographicHash::hash(destination.toUtf8(), QCryptographicHash::Sha256)
            .toHex()
            .left(16));
    return DataFolder() + QStringLiteral("/archive-outbox-%1.sqlite").arg(hash);
}

} // namespace kavel

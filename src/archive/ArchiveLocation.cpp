#include "ArchiveLocation.h"

#include <QDir>
#include <QStandardPaths>
#include <QUrl>
#include <QUrlQuery>

namespace kavel {

namespace {

const QString kPasswordInText =
    QStringLiteral("Пароль в адресе архива не принимается: запишите его в файл паролей и укажите "
                   "файл параметром passfile");

bool IsPostgresText(const QString& text) {
    return text.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive) ||
           text.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive);
}

// True when the text's user part carries a password ("user:secret@host"),
// looked at in the text itself so that no parse can hide one.
bool HasPasswordInText(const QString& text) {
    const qsizetype start = text.indexOf(QLatin1String("://")) + 3;
    qsizetype end = text.size();
    for (const QChar stop : {QLatin1Char('/'), QLatin1Char('?'), QLatin1Char('#')}) {
        const qsizetype at = text.indexOf(stop, start);
        if (at >= 0 && at < end)
            end = at;
    }
    const QString authority = text.mid(start, end - start);
    const qsizetype at = authority.lastIndexOf(QLatin1Char('@'));
    return at >= 0 && authority.left(at).contains(QLatin1Char(':'));
}

std::optional<ArchiveLocation> ParsePostgres(const QString& text, QString* error) {
    if (HasPasswordInText(text)) {
        *error = kPasswordInText;
        return std::nullopt;
    }
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid()) {
        *error = QStringLiteral("Адрес архива не разобран: ожидается "
                                "postgresql://пользователь@сервер:порт/база?passfile=/путь");
        return std::nullopt;
    }
    PostgresLocation pg;
    pg.host = url.host();
    pg.port = url.port(-1);
    pg.user = url.userName();
    pg.database = url.path();
    if (pg.database.startsWith(QLatin1Char('/')))
        pg.database.remove(0, 1);
    const QUrlQuery query(url);
    for (const auto& [key, value] : query.queryItems(QUrl::FullyDecoded)) {
        if (key == QLatin1String("passfile")) {
            pg.passfile = value;
        } else if (key == QLatin1String("host")) {
            pg.host = value; // a socket folder, as libpq takes it
        } else if (key == QLatin1String("connect_timeout")) {
            bool ok = false;
            pg.connectTimeoutSeconds = value.toInt(&ok);
            if (!ok || pg.connectTimeoutSeconds < 1) {
                *error = QStringLiteral("Параметр connect_timeout адреса архива должен быть "
                                        "числом секунд");
                return std::nullopt;
            }
        } else if (key == QLatin1String("password")) {
            *error = kPasswordInText;
            return std::nullopt;
        } else {
            *error = QStringLiteral("Неизвестный параметр адреса архива: %1").arg(key);
            return std::nullopt;
        }
    }
    // The driver joins its options with ';', so a path holding one would
    // split into two options.
    if (pg.passfile.contains(QLatin1Char(';'))) {
        *error = QStringLiteral("Путь к файлу паролей не может содержать ';'");
        return std::nullopt;
    }
    return pg;
}

} // namespace

std::optional<ArchiveLocation> ParseArchiveLocation(const QString& text, QString* error) {
    if (IsPostgresText(text))
        return ParsePostgres(text, error);
    if (text.trimmed().isEmpty()) {
        *error = QStringLiteral("Не указан файл архива");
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

QString DefaultOutboxPath() {
    return DataFolder() + QStringLiteral("/archive-outbox.sqlite");
}

} // namespace kavel

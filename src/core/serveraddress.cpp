#include "core/serveraddress.h"

#include <QHash>
#include <QMutex>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

namespace {

// Passwords typed during this run, by address; never written anywhere.
QMutex g_passwordLock;
// The table is a function-local static, so it is built on first use; callers must hold
// g_passwordLock.
QHash<QString, QString>& passwords() {
    static QHash<QString, QString> store;
    return store;
}

// Only these keys pass parse(); any other key in the query rejects the whole address.
bool allowedOption(const QString& key) {
    static const QStringList keys = {QStringLiteral("sslmode"), QStringLiteral("connect_timeout"),
                                     QStringLiteral("application_name")};
    return keys.contains(key);
}

} // namespace

std::optional<ServerAddress> ServerAddress::parse(const QString& text) {
    const QString trimmed = text.trimmed();
    if (!trimmed.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive) &&
        !trimmed.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive))
        return std::nullopt;
    // StrictMode makes QUrl reject text that it would otherwise tolerate, so malformed input
    // yields nullopt.
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid() || !url.password().isEmpty() || url.host().isEmpty() ||
        !url.fragment().isEmpty())
        return std::nullopt;
    // A colon after the user means a password, even an empty one.
    const qsizetype at = trimmed.lastIndexOf(QLatin1Char('@'));
    if (at >= 0 && trimmed.left(at).count(QLatin1Char(':')) > 1)
        return std::nullopt;
    ServerAddress a;
    a.user = url.userName();
    a.host = url.host();
    // With no port in the text, port(5432) gives 5432; an explicit 0 fails the range check.
    a.port = url.port(5432);
    if (a.port <= 0 || a.port > 65535)
        return std::nullopt;
    // Drops the leading '/'. An empty path leaves an empty name, which the regex rejects, so a
    // database name is required.
    a.database = url.path().mid(1);
    static const QRegularExpression name(QStringLiteral("^[A-Za-z0-9_$.-]+$"));
    if (!name.match(a.database).hasMatch() || (!a.user.isEmpty() && !name.match(a.user).hasMatch()))
        return std::nullopt;
    static const QRegularExpression value(QStringLiteral("^[A-Za-z0-9_.-]+$"));
    // Values are fully decoded before the value regex sees them, and options keep their query
    // order.
    for (const auto& [key, val] : QUrlQuery(url).queryItems(QUrl::FullyDecoded)) {
        if (!allowedOption(key) || !value.match(val).hasMatch())
            return std::nullopt;
        a.options << key + QLatin1Char('=') + val;
    }
    return a;
}

bool ServerAddress::isServer(const QString& text) {
    return parse(text).has_value();
}

QString ServerAddress::toString() const {
    QString s = QStringLiteral("postgresql://");
    if (!user.isEmpty())
        s += user + QLatin1Char('@');
    // IPv6 hosts are bracketed so the colon before the port stays unambiguous.
    s += host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
    s += QLatin1Char(':') + QString::number(port) + QLatin1Char('/') + database;
    if (!options.isEmpty())
        s += QLatin1Char('?') + options.join(QLatin1Char('&'));
    return s;
}

QString ServerAddress::displayName() const {
    return QStringLiteral("%1 em %2:%3").arg(database, host).arg(port);
}

QString ServerAddress::rememberedPassword() const {
    const QMutexLocker lock(&g_passwordLock);
    // Returns an empty string when nothing is stored under this printed form.
    return passwords().value(toString());
}

void ServerAddress::rememberPassword(const QString& password) const {
    const QMutexLocker lock(&g_passwordLock);
    passwords().insert(toString(), password);
}

void ServerAddress::forgetPassword() const {
    const QMutexLocker lock(&g_passwordLock);
    passwords().remove(toString());
}

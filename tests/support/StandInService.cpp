#include "StandInService.h"

#include "Ed25519Key.h"
#include "MultipartForm.h"
#include "RegionCatalogue.h"

#include <QAbstractHttpServer>
#include <QDateTime>
#include <QFile>
#include <QHostAddress>
#include <QHttpServerRequest>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaEnum>
#include <QPointer>
#include <QProcess>
#include <QSet>
#include <QSslKey>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>

#include <algorithm>
#include <functional>
#include <iterator>

namespace {

struct PlanInfo
{
    int id;
    const char *name;
    int totalDays;
    bool isTrial;
    bool isUnlimited;
    const char *price;
};

constexpr PlanInfo trialPlan{1, "Trial", 7, true, false, "0.00"};
constexpr PlanInfo plans[] = {
    trialPlan,
    {2, "Monthly", 30, false, false, "9.99"},
    {3, "Yearly", 365, false, false, "59.99"},
    {4, "Lifetime", 0, false, true, "149.99"},
};
constexpr int yearlyPlanId = 3;

const PlanInfo &planById(int id)
{
    for (const PlanInfo &plan : plans) {
        if (plan.id == id)
            return plan;
    }
    return trialPlan;
}

struct Account
{
    int id = 0;
    QString email;
    QString password;
    QString uid;
    QString uidPassword;
    QByteArray token;
    int planId = trialPlan.id;
    QDateTime planStart;
};

QByteArray newToken()
{
    return QUuid::createUuid().toByteArray(QUuid::Id128) + QUuid::createUuid().toByteArray(QUuid::Id128);
}

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 409:
        return "Conflict";
    case 422:
        return "Unprocessable Content";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

using Answer = StandInService::Answer;
using Request = StandInService::Request;

Answer jsonAnswer(int status, const QJsonValue &value)
{
    Answer answer;
    answer.status = status;
    answer.body = value.isArray() ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)
                                  : QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    return answer;
}

// The service's refusal: a human message and the offending fields, each with its messages.
Answer refusal(int status, const QString &field, const QString &message, const QString &code = {})
{
    QJsonObject body{{"errors", QJsonObject{{field, QJsonArray{message}}}}, {"message", message}};
    if (!code.isEmpty())
        body.insert("code", code);
    return jsonAnswer(status, body);
}

Answer unauthenticated()
{
    return jsonAnswer(401, QJsonObject{{"code", "E0112"}, {"message", "Unauthenticated."}});
}

QByteArray serialise(const Answer &answer, bool keepAlive)
{
    QList<QPair<QByteArray, QByteArray>> headers{
        {"Content-Type", "application/json"},
        {"Content-Length", QByteArray::number(answer.body.size())},
        {"Connection", keepAlive ? "keep-alive" : "close"},
    };
    for (const auto &[name, value] : answer.headers) {
        const auto same = std::find_if(headers.begin(), headers.end(), [&name = name](const auto &header) {
            return header.first.compare(name, Qt::CaseInsensitive) == 0;
        });
        if (same != headers.end())
            same->second = value;
        else
            headers.append({name, value});
    }
    QByteArray out =
        "HTTP/1.1 " + QByteArray::number(answer.status) + ' ' + reasonPhrase(answer.status) + "\r\n";
    for (const auto &[name, value] : headers)
        out += name + ": " + value + "\r\n";
    return out + "\r\n" + answer.body;
}

// A self-signed certificate for 127.0.0.1 and its key, made with the openssl tool.
std::optional<QPair<QSslCertificate, QSslKey>> makeCertificate()
{
    QTemporaryDir dir;
    if (!dir.isValid())
        return std::nullopt;
    QProcess openssl;
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start(QStringLiteral("openssl"),
                  {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                   "-keyout", dir.filePath("key.pem"), "-out", dir.filePath("cert.pem"), "-days", "2",
                   "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
    if (!openssl.waitForFinished(30000) || openssl.exitStatus() != QProcess::NormalExit
        || openssl.exitCode() != 0)
        return std::nullopt;
    QFile certificateFile(dir.filePath("cert.pem"));
    QFile keyFile(dir.filePath("key.pem"));
    if (!certificateFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QSslCertificate certificate(certificateFile.readAll(), QSsl::Pem);
    const QSslKey key(keyFile.readAll(), QSsl::Ec, QSsl::Pem);
    if (certificate.isNull() || key.isNull())
        return std::nullopt;
    return qMakePair(certificate, key);
}

using Headers = QList<QPair<QByteArray, QByteArray>>;

// Hands every accepted connection to onConnection before the HTTP server takes it, so that what
// onConnection connects to the socket runs before the server's own handlers.
template <typename Base> class AcceptingServer : public Base
{
public:
    explicit AcceptingServer(std::function<void(QTcpSocket *)> onConnection)
        : m_onConnection(std::move(onConnection))
    {
    }

    QTcpSocket *nextPendingConnection() override
    {
        QTcpSocket *socket = Base::nextPendingConnection();
        if (socket)
            m_onConnection(socket);
        return socket;
    }

private:
    std::function<void(QTcpSocket *)> m_onConnection;
};

// The head of the request at the front of raw, as the client wrote it (the HTTP server trims header
// values, which would hide a trailing blank, and normalises the path).
struct RawHead
{
    QByteArray method;
    QByteArray target;
    Headers headers;
    qsizetype size = 0;
};

std::optional<RawHead> readHead(const QByteArray &raw)
{
    const qsizetype end = raw.indexOf("\r\n\r\n");
    if (end < 0)
        return std::nullopt;
    const QList<QByteArray> lines = raw.left(end).split('\n');
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    if (requestLine.size() != 3)
        return std::nullopt;
    RawHead head{requestLine.at(0), requestLine.at(1), {}, end + 4};
    for (const QByteArray &line : lines.mid(1)) {
        const QByteArray text = line.endsWith('\r') ? line.chopped(1) : line;
        const qsizetype colon = text.indexOf(':');
        if (colon <= 0)
            continue;
        qsizetype valueStart = colon + 1;
        while (valueStart < text.size() && (text.at(valueStart) == ' ' || text.at(valueStart) == '\t'))
            ++valueStart;
        head.headers.append({text.left(colon), text.mid(valueStart)});
    }
    return head;
}

} // namespace

QByteArray StandInService::Request::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value.isNull() ? QByteArray("") : value;
    }
    return {};
}

bool StandInService::Request::hasHeader(const QByteArray &name) const
{
    return !header(name).isNull();
}

QString StandInService::Request::endpoint() const
{
    const QByteArray plain = path.left(path.indexOf('?') < 0 ? path.size() : path.indexOf('?'));
    return QString::fromUtf8(
        QByteArray::fromPercentEncoding(plain.startsWith("/api/") ? plain.mid(5) : plain));
}

std::optional<QList<QPair<QString, QString>>> StandInService::Request::formFields() const
{
    return MultipartForm::parse(body, MultipartForm::boundary(header("Content-Type")));
}

QString StandInService::Request::formField(const QString &name) const
{
    const auto fields = formFields();
    if (!fields)
        return {};
    for (const auto &[key, value] : *fields) {
        if (key == name)
            return value.isNull() ? QString(QLatin1String("")) : value;
    }
    return {};
}

class StandInService::Private : public QAbstractHttpServer
{
public:
    explicit Private(StandInService *service)
        : m_service(service)
    {
    }

    bool listenOn(Mode mode, quint16 port)
    {
        const auto capture = [this](QTcpSocket *socket) { captureRawBytes(socket); };
        std::unique_ptr<QTcpServer> server;
        if (mode == Mode::Tls) {
            const auto made = makeCertificate();
            if (!made)
                return false;
            m_certificate = made->first;
            QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
            configuration.setLocalCertificate(made->first);
            configuration.setPrivateKey(made->second);
            configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
            auto sslServer = std::make_unique<AcceptingServer<QSslServer>>(capture);
            sslServer->setSslConfiguration(configuration);
            server = std::move(sslServer);
        } else {
            server = std::make_unique<AcceptingServer<QTcpServer>>(capture);
        }
        if (!server->listen(QHostAddress::LocalHost, port))
            return false;
        m_mode = mode;
        m_port = server->serverPort();
        server->setParent(this);
        bind(server.release());
        return true;
    }

    // Keeps every byte a connection brings, in order, for the request log; runs before the HTTP
    // server reads them.
    void captureRawBytes(QTcpSocket *socket)
    {
        connect(socket, &QIODevice::readyRead, this,
                [this, socket] { m_raw[socket] += socket->peek(socket->bytesAvailable()); });
        connect(socket, &QObject::destroyed, this, [this, socket] { m_raw.remove(socket); });
    }

    // The request the HTTP server has just read from socket, as the client sent it.
    Request takeRequest(QTcpSocket *socket, const QHttpServerRequest &incoming)
    {
        Request request;
        request.body = incoming.body();
        QByteArray &raw = m_raw[socket];
        if (const auto head = readHead(raw)) {
            request.method = head->method;
            request.path = head->target;
            request.headers = head->headers;
            const bool chunked =
                std::any_of(head->headers.cbegin(), head->headers.cend(), [](const auto &header) {
                    return header.first.compare("Transfer-Encoding", Qt::CaseInsensitive) == 0;
                });
            // A chunked body is longer on the wire than read; such a client sends one request at a time.
            if (chunked)
                raw.clear();
            else
                raw.remove(0, head->size + request.body.size());
            return request;
        }
        raw.clear();
        request.method =
            QByteArray(QMetaEnum::fromType<QHttpServerRequest::Method>().valueToKey(int(incoming.method())))
                .toUpper();
        const QUrl url = incoming.url();
        request.path = url.path(QUrl::FullyEncoded).toUtf8();
        if (url.hasQuery())
            request.path += '?' + url.query(QUrl::FullyEncoded).toUtf8();
        request.headers = incoming.headers();
        return request;
    }

    Answer answerFor(const Request &request)
    {
        const QString endpoint = request.endpoint();
        if (const auto queued = m_queued.find(endpoint); queued != m_queued.end()) {
            const Answer answer = queued->takeFirst();
            if (queued->isEmpty())
                m_queued.erase(queued);
            return answer;
        }
        if (const auto permanent = m_permanent.constFind(endpoint); permanent != m_permanent.cend())
            return *permanent;
        return serve(request);
    }

    Account *accountByEmail(const QString &email)
    {
        for (Account &account : m_accounts) {
            if (!account.email.isEmpty() && account.email.compare(email, Qt::CaseInsensitive) == 0)
                return &account;
        }
        return nullptr;
    }

    Account &createAccount()
    {
        Account account;
        account.id = ++m_lastAccountId;
        account.token = newToken();
        account.planStart = QDateTime::currentDateTimeUtc();
        m_accounts.append(account);
        return m_accounts.last();
    }

    StandInService *m_service;
    Mode m_mode = Mode::Http;
    quint16 m_port = 0;
    QSslCertificate m_certificate;
    QList<Request> m_requests;
    QHash<QString, QList<Answer>> m_queued;
    QHash<QString, Answer> m_permanent;
    QList<Account> m_accounts;
    int m_lastAccountId = 0;
    QJsonObject m_ipsec{
        {"server_domain", "10.99.0.1"}, {"radius_login", "alice"}, {"radius_password", "secret"}};
    QSet<QString> m_spentCodes;
    QHash<QTcpSocket *, QByteArray> m_raw;
    Ed25519Key m_updateKey;
    Release m_release{QStringLiteral("1.1.0"), QStringLiteral("1.1"),
                      QByteArray("Velmora 1.1 for Linux, stand-in package\n").repeated(64)};

    [[nodiscard]] QString origin() const
    {
        return QStringLiteral("%1://127.0.0.1:%2")
            .arg(m_mode == Mode::Tls ? QStringLiteral("https") : QStringLiteral("http"))
            .arg(m_port);
    }

protected:
    bool handleRequest(const QHttpServerRequest &incoming, QTcpSocket *socket) override
    {
        const Request request = takeRequest(socket, incoming);

        // Chosen before anyone hears of the request, so that an answer queued in reaction to it
        // serves the next one.
        const Answer answer = answerFor(request);
        const bool keepAlive = request.header("Connection").toLower() != "close";
        m_requests.append(request);
        Q_EMIT m_service->requestReceived(request);

        // Sent from the event loop even without a delay: the server still holds the socket now.
        QTimer::singleShot(answer.delayMs, this, [socket = QPointer<QTcpSocket>(socket), answer, keepAlive] {
            if (!socket)
                return;
            if (!answer.closeConnection)
                socket->write(serialise(answer, keepAlive));
            if (answer.closeConnection || !keepAlive)
                socket->disconnectFromHost();
        });
        return true;
    }

    void missingHandler(const QHttpServerRequest &, QTcpSocket *) override {}

private:
    Answer serve(const Request &request);
    Answer feed() const;
    Answer serveGet(const QString &endpoint, const Request &request);
    Answer servePost(const QString &endpoint, const Request &request);
    Answer redeem(const QString &code, Account *account);
    Account *bearer(const Request &request);
    QJsonObject currentPlan(const Account &account) const;
};

Account *StandInService::Private::bearer(const Request &request)
{
    const QByteArray authorization = request.header("Authorization");
    if (!authorization.startsWith("Bearer "))
        return nullptr;
    const QByteArray token = authorization.mid(7).trimmed();
    if (token.isEmpty())
        return nullptr;
    for (Account &account : m_accounts) {
        if (account.token == token)
            return &account;
    }
    return nullptr;
}

QJsonObject StandInService::Private::currentPlan(const Account &account) const
{
    const PlanInfo &plan = planById(account.planId);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QJsonObject answer{
        {"id", plan.id},
        {"name", plan.name},
        {"total_days", plan.totalDays},
        {"is_trial", plan.isTrial},
        {"is_unlimited", plan.isUnlimited},
        {"started_at", account.planStart.toString(Qt::ISODate)},
    };
    if (plan.isUnlimited) {
        answer.insert("status", "active");
        answer.insert("expires_at", QJsonValue::Null);
    } else {
        const QDateTime expiry = account.planStart.addDays(plan.totalDays);
        answer.insert("status", expiry > now ? "active" : "expired");
        answer.insert("expires_at", expiry.toString(Qt::ISODate));
    }
    return answer;
}

StandInService::Answer StandInService::Private::serve(const Request &request)
{
    static const QStringList getEndpoints{
        "users/me",         "users/me/ip",          "vpn/plans", "users/me/plan", "users/me/delete",
        "users/me/regions", "users/me/regions/best"};
    static const QStringList postEndpoints{"auth/signup",          "auth/email",
                                           "auth/login/uid",       "auth/login/email",
                                           "codes/apply",          "receipt-validator/itunes",
                                           "auth/reset-password",  "auth/verify-code",
                                           "auth/update-password", "codes/applyByEmail"};
    const QString endpoint = request.endpoint();
    if (endpoint == QLatin1String(feedPath))
        return feed();
    if (endpoint == QLatin1String(releasePath))
        return {200, m_release.file, 0, false, {{"Content-Type", "application/octet-stream"}}};
    const bool isGet = getEndpoints.contains(endpoint) || endpoint.startsWith("config/ipsec/")
        || endpoint.startsWith("config/openvpn/");
    const bool isPost = postEndpoints.contains(endpoint);
    if (!isGet && !isPost)
        return refusal(404, "path", "Not found.");
    if (isGet && request.method == "GET")
        return serveGet(endpoint, request);
    if (isPost && request.method == "POST")
        return servePost(endpoint, request);
    return refusal(405, "method",
                   QStringLiteral("The %1 method is not supported for this route.")
                       .arg(QString::fromLatin1(request.method)));
}

StandInService::Answer StandInService::Private::feed() const
{
    const QString item = QStringLiteral(
        "<item><title>Velmora %1</title>"
        "<enclosure url=\"%2%3\" length=\"%4\" type=\"application/octet-stream\" sparkle:version=\"%5\" "
        "sparkle:shortVersionString=\"%1\" sparkle:edSignature=\"%6\"/></item>");
    const QString body =
        QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                       "<rss version=\"2.0\" xmlns:sparkle=\"urn:velmora:appcast\">"
                       "<channel><title>Velmora for Linux</title>%1</channel></rss>\n")
            .arg(item.arg(m_release.shortVersion.toHtmlEscaped(), origin(), QLatin1String(releasePath))
                     .arg(m_release.file.size())
                     .arg(m_release.version.toHtmlEscaped(),
                          QString::fromLatin1(m_updateKey.sign(m_release.file))));
    return {200, body.toUtf8(), 0, false, {{"Content-Type", "application/rss+xml"}}};
}

StandInService::Answer StandInService::Private::serveGet(const QString &endpoint, const Request &request)
{
    if (endpoint == "users/me/regions/best")
        return jsonAnswer(200, RegionCatalogue::bestRegions(5));

    Account *account = bearer(request);
    if (!account)
        return unauthenticated();
    if (endpoint == "users/me") {
        return jsonAnswer(200,
                          QJsonObject{{"id", account->id},
                                      {"email", account->email.isEmpty() ? QJsonValue() : account->email},
                                      {"uid", account->uid},
                                      {"plan", currentPlan(*account)}});
    }
    if (endpoint == "users/me/ip")
        return jsonAnswer(200, QJsonObject{{"ip", "127.0.0.1"}});
    if (endpoint == "vpn/plans") {
        QJsonArray list;
        for (const PlanInfo &plan : plans) {
            list.append(QJsonObject{{"id", plan.id},
                                    {"name", plan.name},
                                    {"total_days", plan.totalDays},
                                    {"is_trial", plan.isTrial},
                                    {"is_unlimited", plan.isUnlimited},
                                    {"price", plan.price}});
        }
        return jsonAnswer(200, list);
    }
    if (endpoint == "users/me/plan")
        return jsonAnswer(200, currentPlan(*account));
    if (endpoint == "users/me/delete") {
        const QByteArray token = account->token;
        m_accounts.removeIf([&token](const Account &candidate) { return candidate.token == token; });
        return jsonAnswer(200, QJsonObject{{"message", "The account has been deleted."}});
    }
    if (endpoint == "users/me/regions")
        return jsonAnswer(200, RegionCatalogue::regions());
    if (endpoint.startsWith("config/ipsec/"))
        return jsonAnswer(200, m_ipsec);
    // config/openvpn/<id>: the keys are placeholders; nothing on this side reads them.
    return jsonAnswer(
        200,
        QJsonObject{
            {"server_domain", m_ipsec.value("server_domain")},
            {"ca", "-----BEGIN CERTIFICATE-----\nstand-in CA\n-----END CERTIFICATE-----\n"},
            {"cert", "-----BEGIN CERTIFICATE-----\nstand-in client\n-----END CERTIFICATE-----\n"},
            {"key", "-----BEGIN PRIVATE KEY-----\nstand-in key\n-----END PRIVATE KEY-----\n"},
        });
}

StandInService::Answer StandInService::Private::servePost(const QString &endpoint, const Request &request)
{
    const auto fields = request.formFields();
    if (!fields)
        return refusal(400, "body", "The request body is not a multipart form.");
    const auto field = [&fields](const char *name) {
        for (const auto &[key, value] : *fields) {
            if (key == QLatin1String(name))
                return value;
        }
        return QString();
    };
    // The first required field that is missing or empty, as the service words it.
    const auto missing = [&field](std::initializer_list<const char *> names) -> std::optional<Answer> {
        for (const char *name : names) {
            if (field(name).isEmpty()) {
                const QString label = QString::fromLatin1(name).replace('_', ' ');
                return refusal(422, name, QStringLiteral("The %1 field is required.").arg(label));
            }
        }
        return std::nullopt;
    };
    const auto tokenAnswer = [](const Account &account) {
        return jsonAnswer(
            200, QJsonObject{{"access_token", QString::fromLatin1(account.token)}, {"token_type", "Bearer"}});
    };
    const auto wrongCredentials = [] {
        return refusal(401, "email", "These credentials do not match our records.");
    };

    if (endpoint == "auth/login/email") {
        if (auto refused = missing({"email", "email_password"}))
            return *refused;
        Account *account = accountByEmail(field("email"));
        if (!account || account->password != field("email_password"))
            return wrongCredentials();
        if (account->uid.isEmpty())
            account->uid = field("uid");
        return tokenAnswer(*account);
    }
    if (endpoint == "auth/email") {
        if (auto refused = missing({"email", "email_password", "uid"}))
            return *refused;
        const QString email = field("email");
        const QString password = field("email_password");
        if (!email.contains('@') || email.startsWith('@') || email.endsWith('@'))
            return refusal(422, "email", "The email must be a valid email address.");
        if (password.size() < 6)
            return refusal(422, "email_password", "The email password must be at least 6 characters.");
        if (accountByEmail(email))
            return refusal(422, "email", "The email has already been taken.");
        // A device that signed up by uid alone keeps its account and gains the e-mail.
        const auto deviceAccount =
            std::find_if(m_accounts.begin(), m_accounts.end(),
                         [&field](const Account &a) { return a.email.isEmpty() && a.uid == field("uid"); });
        Account &account = deviceAccount != m_accounts.end() ? *deviceAccount : createAccount();
        account.email = email;
        account.password = password;
        account.uid = field("uid");
        return tokenAnswer(account);
    }
    if (endpoint == "auth/signup") {
        if (auto refused = missing({"uid", "uid_password"}))
            return *refused;
        for (const Account &account : std::as_const(m_accounts)) {
            if (account.uid == field("uid") && !account.uidPassword.isEmpty())
                return refusal(422, "uid", "The uid has already been taken.");
        }
        Account &account = createAccount();
        account.uid = field("uid");
        account.uidPassword = field("uid_password");
        return tokenAnswer(account);
    }
    if (endpoint == "auth/login/uid") {
        if (auto refused = missing({"uid", "uid_password"}))
            return *refused;
        for (const Account &account : std::as_const(m_accounts)) {
            if (account.uid == field("uid") && !account.uidPassword.isEmpty()
                && account.uidPassword == field("uid_password"))
                return tokenAnswer(account);
        }
        return refusal(401, "uid", "These credentials do not match our records.");
    }
    if (endpoint == "auth/reset-password") {
        if (auto refused = missing({"email"}))
            return *refused;
        if (!accountByEmail(field("email")))
            return refusal(404, "email", "We can't find a user with that email address.");
        return jsonAnswer(200, QJsonObject{{"message", "We have emailed your verification code."}});
    }
    if (endpoint == "auth/verify-code") {
        if (auto refused = missing({"email", "code"}))
            return *refused;
        Account *account = accountByEmail(field("email"));
        if (!account || field("code") != QLatin1String(verificationCode))
            return refusal(422, "code", "The verification code is incorrect.");
        return jsonAnswer(200,
                          QJsonObject{{"access_token", QString::fromLatin1(account->token)},
                                      {"token_type", "Bearer"},
                                      {"message", "The verification code is correct."}});
    }
    if (endpoint == "auth/update-password") {
        Account *account = bearer(request);
        if (!account)
            return refusal(401, "token", "Unauthenticated.", "E0112");
        if (auto refused = missing({"password", "password_confirmation"}))
            return *refused;
        if (field("password") != field("password_confirmation"))
            return refusal(422, "password", "The password confirmation does not match.");
        if (field("password").size() < 6)
            return refusal(422, "password", "The password must be at least 6 characters.");
        account->password = field("password");
        return jsonAnswer(200, QJsonObject{{"message", "Your password has been updated."}});
    }
    if (endpoint == "receipt-validator/itunes") {
        if (auto refused = missing({"receipt", "is_subscription"}))
            return *refused;
        if (field("is_subscription") != "0" && field("is_subscription") != "1")
            return refusal(422, "is_subscription", "The is subscription field must be 0 or 1.");
        return jsonAnswer(200,
                          QJsonObject{{"message", "The receipt is valid."},
                                      {"is_subscription", field("is_subscription") == "1"}});
    }
    if (endpoint == "codes/apply") {
        if (auto refused = missing({"plan_id"}))
            return *refused;
        return redeem(field("code"), nullptr);
    }
    // codes/applyByEmail
    if (auto refused = missing({"email"}))
        return *refused;
    Account *account = accountByEmail(field("email"));
    if (!account)
        return refusal(404, "email", "We can't find a user with that email address.");
    return redeem(field("code"), account);
}

StandInService::Answer StandInService::Private::redeem(const QString &code, Account *account)
{
    if (code == QLatin1String(usedCode) || m_spentCodes.contains(code))
        return refusal(422, "code", "This code has already been used.", "E0142");
    if (code == QLatin1String(voidCode))
        return refusal(422, "code", "This code is no longer valid.", "E0143");
    if (code != QLatin1String(redeemableCode))
        return refusal(422, "code", "The code is incorrect.", "E0141");
    m_spentCodes.insert(code);
    QJsonObject answer{{"message", "The code has been applied successfully."}};
    if (account) {
        account->planId = yearlyPlanId;
        account->planStart = QDateTime::currentDateTimeUtc();
        answer.insert("plan", currentPlan(*account));
    }
    return jsonAnswer(200, answer);
}

StandInService::StandInService(QObject *parent)
    : QObject(parent)
    , d(std::make_unique<Private>(this))
{
    addAccount(QString::fromLatin1(demoEmail), QString::fromLatin1(demoPassword));
    d->accountByEmail(QString::fromLatin1(demoEmail))->planId = yearlyPlanId;
}

StandInService::~StandInService() = default;

bool StandInService::start(Mode mode, quint16 port)
{
    return d->listenOn(mode, port);
}

quint16 StandInService::port() const
{
    return d->m_port;
}

QString StandInService::apiUrl() const
{
    return d->origin() + QStringLiteral("/api/");
}

void StandInService::setRelease(const Release &release)
{
    d->m_release = release;
}

QString StandInService::updateFeedUrl() const
{
    return d->origin() + QLatin1String(feedPath);
}

QByteArray StandInService::updatePublicKey() const
{
    return d->m_updateKey.publicKey();
}

QSslCertificate StandInService::certificate() const
{
    return d->m_certificate;
}

QList<StandInService::Request> StandInService::requests() const
{
    return d->m_requests;
}

QList<StandInService::Request> StandInService::requestsTo(const QString &endpoint) const
{
    QList<Request> matching;
    std::copy_if(d->m_requests.cbegin(), d->m_requests.cend(), std::back_inserter(matching),
                 [&endpoint](const Request &request) { return request.endpoint() == endpoint; });
    return matching;
}

void StandInService::clearRequests()
{
    d->m_requests.clear();
}

void StandInService::answerNext(const QString &path, const Answer &answer)
{
    d->m_queued[path].append(answer);
}

void StandInService::answerAlways(const QString &path, const Answer &answer)
{
    d->m_permanent.insert(path, answer);
}

void StandInService::clearAnswers()
{
    d->m_queued.clear();
    d->m_permanent.clear();
}

QByteArray StandInService::addAccount(const QString &email, const QString &password)
{
    Account *account = d->accountByEmail(email);
    if (!account) {
        account = &d->createAccount();
        account->email = email;
    }
    account->password = password;
    return account->token;
}

QByteArray StandInService::tokenOf(const QString &email) const
{
    const Account *account = d->accountByEmail(email);
    return account ? account->token : QByteArray();
}

std::optional<QString> StandInService::passwordOf(const QString &email) const
{
    const Account *account = d->accountByEmail(email);
    return account ? std::optional<QString>(account->password) : std::nullopt;
}

void StandInService::setIpsecConfiguration(const QString &serverDomain, const QString &login,
                                           const QString &password)
{
    d->m_ipsec =
        QJsonObject{{"server_domain", serverDomain}, {"radius_login", login}, {"radius_password", password}};
}

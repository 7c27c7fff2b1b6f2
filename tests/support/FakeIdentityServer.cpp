#include "FakeIdentityServer.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

FakeHttpServer::Answer jsonAnswer(const QJsonObject &object, int status = 200)
{
    FakeHttpServer::Answer answer =
        FakeHttpServer::Answer::reply(QJsonDocument(object).toJson(QJsonDocument::Compact), status);
    answer.headers = {{"Content-Type", "application/x-amz-json-1.1"}};
    return answer;
}

FakeHttpServer::Answer refusal(const QString &type, const QString &message)
{
    return jsonAnswer({{"__type", type}, {"message", message}}, 400);
}

}  // namespace

FakeIdentityServer::FakeIdentityServer(std::function<QDateTime()> now) : m_now(std::move(now))
{
    m_http.setHandler([this](const FakeHttpServer::Request &request) { return answer(request); });
}

FakeHttpServer::Answer FakeIdentityServer::answer(const FakeHttpServer::Request &request)
{
    if (request.method != "POST" || request.header("Content-Type") != "application/x-amz-json-1.1")
        return refusal("SerializationException", "Start of structure or map found where not expected.");
    if (request.header("X-Amz-Target") != "AWSCognitoIdentityService.GetCredentialsForIdentity")
        return refusal("NotAuthorizedException", "Unauthenticated access is not supported for this identity pool.");

    const QJsonObject call = QJsonDocument::fromJson(request.body).object();
    const QString identityId = call.value("IdentityId").toString();
    const QString token = call.value("Logins").toObject().value("cognito-identity.amazonaws.com").toString();
    if (identityId.isEmpty() || token.isEmpty())
        return refusal("NotAuthorizedException", "Invalid login token. Token for " + token + " is not valid.");

    ++m_issued;
    m_lastIdentityId = identityId;
    m_lastToken = token;
    m_lastBody = request.body;
    const qint64 expiration = m_now().addSecs(m_lifetimeSeconds).toSecsSinceEpoch();
    return jsonAnswer({{"IdentityId", identityId},
                       {"Credentials", QJsonObject{{"AccessKeyId", m_accessKeyId},
                                                   {"SecretKey", kSecretKey},
                                                   {"SessionToken", kSessionToken},
                                                   {"Expiration", double(expiration)}}}});
}

// Sharing a text: the desktop has no common picker of sharing services, so the program offers its
// own fixed list, "Email" (a new message in the user's mail application, through a mailto: link
// handed to the workspace opener) and "Copy" (the plain text onto the clipboard). A caller sets
// the subject (a document's title) and performs the service with the items (texts) to share.
// Main thread only.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class QUrl;

class KSSharingService
{
public:
    virtual ~KSSharingService() = default;

    // The fixed list, in menu order: "Email", then "Copy". Each call makes new services, so a
    // subject set on one never reaches another caller.
    static QList<std::shared_ptr<KSSharingService>> sharingServices();

    // A mail link with no address and the query "Subject" then "body". Each value is encoded as
    // UTF-8 with every byte outside the unreserved set (letters, digits, "-", ".", "_", "~")
    // escaped, so that "&", "=", "?", "#", "%", "+" and line breaks stay inside their value; the
    // link is made from those bytes as they are and never encoded again.
    static QUrl mailURLWithSubjectBody(const QString &subject, const QString &body);

    // The name shown in the menu.
    QString title() const { return m_title; }
    QString subject() const { return m_subject; }
    void setSubject(const QString &subject) { m_subject = subject; }

    // Shares the texts, joined by line breaks when there are several.
    virtual void performWithItems(const QStringList &items) = 0;

protected:
    explicit KSSharingService(QString title)
        : m_title(std::move(title))
    {
    }

private:
    QString m_title;
    QString m_subject;
};

#include "model/document/DMDocument.h"
#include "model/document/DMDocumentInnerObject.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

// Writes what it hears into a log shared with the other listeners, so a test sees their order.
class NamedListener : public KSTreeItemEventsListener
{
public:
    NamedListener(QString name, QStringList &log) : m_name(std::move(name)), m_log(log) {}
    std::function<void()> onHearing;

    void treeItemDidEvent(const KSTreeItemPtr &item, unsigned event) override
    {
        hear(u"%1 did %2"_s.arg(item->ID()).arg(event));
    }
    void treeItemPropertyDidChange(const KSTreeItemPtr &item, const QString &key, const QVariant &,
                                   const QVariant &newValue) override
    {
        hear(u"%1.%2 -> %3"_s.arg(item->ID(), key, newValue.toString()));
    }

private:
    void hear(const QString &what)
    {
        m_log << m_name + u' ' + what;
        if (onHearing)
            onHearing();
    }

    QString m_name;
    QStringList &m_log;
};

std::shared_ptr<DMDocumentInnerObject> makeRow(const QString &id)
{
    auto row = KSTreeItem::create<DMDocumentInnerObject>();
    row->setID(id);
    return row;
}

// A document whose rows' root holds one row, "<id>-A".
std::shared_ptr<DMDocument> documentWithOneRow(const QString &id)
{
    auto document = KSTreeItem::create<DMDocument>();
    document->setID(id);
    auto root = DMDocumentInnerObject::rootInnerObject();
    root->setID(id + u"-ROOT"_s);
    root->addChild(makeRow(id + u"-A"_s));
    document->setContext(root);
    document->beginObservation();
    return document;
}

} // namespace

TEST(DMDocumentListeners, HearTheirDocumentsRowsAndSettingsInTheirOrderUntilTheyLeaveOrGo)
{
    const auto document = documentWithOneRow(u"D"_s);
    const auto other = documentWithOneRow(u"E"_s);
    QStringList log;
    NamedListener first(u"first"_s, log);
    NamedListener second(u"second"_s, log);
    auto third = std::make_unique<NamedListener>(u"third"_s, log);
    document->addListener(&first);
    document->addListener(&second);
    document->addListener(third.get());
    document->addListener(&first); // once is enough

    // A row renamed, a row added and a setting of the document itself: each listener hears each
    // in the order they joined; nothing of the other document's rows.
    std::static_pointer_cast<DMDocumentInnerObject>(document->context()->childWithId(u"D-A"_s))
        ->setTitle(u"Renamed"_s);
    document->context()->addChild(makeRow(u"X"_s));
    document->setNumerationStyle(2);
    std::static_pointer_cast<DMDocumentInnerObject>(other->context()->childWithId(u"E-A"_s))
        ->setTitle(u"Elsewhere"_s);
    other->context()->addChild(makeRow(u"Y"_s));
    for (const QString &line : {u"D-A.title -> Renamed"_s, u"X did 0"_s, u"D.numerationStyle -> 2"_s}) {
        EXPECT_EQ(log.filter(line), (QStringList{u"first "_s + line, u"second "_s + line, u"third "_s + line}))
            << line.toStdString();
    }
    EXPECT_TRUE(log.filter(u"E"_s).isEmpty() && log.filter(u"Y"_s).isEmpty()) << log.join(u'\n').toStdString();

    // The first one, hearing a report, sends the second away: the second no longer hears it.
    log.clear();
    first.onHearing = [&] { document->removeListener(&second); };
    document->context()->addChild(makeRow(u"Z"_s));
    EXPECT_EQ(log, (QStringList{u"first Z did 0"_s, u"third Z did 0"_s}));
    EXPECT_FALSE(document->hasListener(&second));
    first.onHearing = nullptr;

    // One destroyed without leaving is skipped.
    log.clear();
    third.reset();
    document->context()->addChild(makeRow(u"W"_s));
    EXPECT_EQ(log, (QStringList{u"first W did 0"_s}));

    document->removeListener(&first);
    log.clear();
    document->context()->addChild(makeRow(u"V"_s));
    EXPECT_EQ(log, QStringList());
}

// The history of opened documents, as sequences of visits, Back, Forward and deletions.

#include "editing/history/LNBackForwardManager.h"
#include "editing/history/LNBackForwardManagerDelegate.h"

#include <QSet>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The editor pane: opening a document records the visit, as the pane does for every document it
// shows, also those that Back and Forward open.
class Pane : public LNBackForwardManagerDelegate
{
public:
    LNBackForwardManager history;
    // Ids are only ever added, so a deleted document stays missing for this pane even if a later
    // step opens it again.
    QSet<QString> deleted;
    // Filled only by the delegate call, since the visits in run() go straight to the history.
    QStringList opened;

    Pane() { history.setDelegate(this); }

    void historySwitchedTo(LNBackForwardManager *, const QString &id) override
    {
        opened << id;
        // Reports a visit for a document the history itself asked to open. It must not count as a
        // new one: after "A B C <" that would drop C, where "A [B] C < >" is expected.
        history.switchToElementWithID(id);
    }
    bool historyElementExists(LNBackForwardManager *, const QString &id) override
    {
        return !deleted.contains(id);
    }

    // Steps: a letter opens that document, "<" is Back, ">" is Forward, "-X" deletes X and prunes.
    void run(const QString &steps)
    {
        // Skipping empty parts makes an empty string run no steps at all, rather than one visit
        // with an empty id.
        for (const QString &step : steps.split(u' ', Qt::SkipEmptyParts)) {
            if (step == u"<")
                history.back();
            else if (step == u">")
                history.forward();
            else if (step.startsWith(u'-'))
                deleted.insert(step.mid(1));
            else
                history.switchToElementWithID(step);
            // The id is already in the deleted set here, so historyElementExists() answers false
            // for it during the pruning. "-A -B" prunes twice, once after each deletion.
            if (step.startsWith(u'-'))
                history.updateAfterPotentialDeletion();
        }
    }

    // The entries with the current one in brackets, and which commands are enabled.
    QString state() const
    {
        QStringList entries = history.documentIDSStack();
        // The index is -1 when nothing is open, and must not be used to look up an entry.
        if (history.openedDocumentIndex() >= 0)
            entries[history.openedDocumentIndex()] = u"[%1]"_s.arg(entries.at(history.openedDocumentIndex()));
        return entries.join(u' ') + (history.canBack() ? u" <"_s : u""_s) + (history.canForward() ? u" >"_s : u""_s);
    }
};

} // namespace

TEST(LNBackForwardManagerTest, Sequences)
{
    struct Case
    {
        const char *name;
        QString steps;
        QString state;
    };
    // In "A B A C -B", removing B leaves A A C, and the equal neighbours become one A. With three
    // Backs first, the current entry is the first A, so the later A goes and the index stays 0.
    const Case cases[] = {
        {"a new history", u""_s, u""_s},
        {"visits", u"A B C"_s, u"A B [C] <"_s},
        {"a visit after Back drops the way forward", u"A B C < < D"_s, u"A [D] <"_s},
        {"the current document again", u"A B B"_s, u"A [B] <"_s},
        {"a document visited before", u"A B A"_s, u"A B [A] <"_s},
        {"Back opens without recording", u"A B C <"_s, u"A [B] C < >"_s},
        {"Back and Forward", u"A B C < < >"_s, u"A [B] C < >"_s},
        {"Back from the first does nothing", u"A <"_s, u"[A]"_s},
        {"Forward from the last does nothing", u"A B >"_s, u"A [B] <"_s},
        {"all before the current deleted", u"A B C D -A -B -C"_s, u"[D]"_s},
        {"the current one deleted: the last kept", u"A B C < -B"_s, u"A [C] <"_s},
        {"neighbours made equal by a deletion", u"A B A C -B"_s, u"A [C] <"_s},
        {"a later equal of the current one dropped", u"A B A C < < < -B"_s, u"[A] C >"_s},
        {"everything deleted", u"A B -A -B"_s, u""_s},
        {"deleted while nothing is open", u"-A"_s, u""_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Pane pane;
        pane.run(c.steps);
        EXPECT_EQ(pane.state(), c.state);
        EXPECT_FALSE(pane.history.isGoingBackOrForward());
        // An index of -1 and an empty stack must come together; state() relies on the index alone.
        EXPECT_EQ(pane.history.openedDocumentIndex() == -1, pane.history.documentIDSStack().isEmpty());
    }
}

TEST(LNBackForwardManagerTest, BackAndForwardOpenTheirDocumentsOnly)
{
    Pane pane;
    pane.run(u"A B C < < > >"_s);
    // The three visits are absent: from C, two Backs open B and A, then two Forwards open B and C.
    EXPECT_EQ(pane.opened, (QStringList{u"B"_s, u"A"_s, u"B"_s, u"C"_s}));
    // A null id is ignored: no entry is added and C stays current.
    pane.history.switchToElementWithID(QString());
    EXPECT_EQ(pane.state(), u"A B [C] <"_s);
}

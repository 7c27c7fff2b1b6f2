/*
 * Builds small trees of rows, puts them into documents and folders, and checks what changes as a
 * result: derived check states, styles, modification marks and times, locks, copies and what a
 * file or the clipboard brings in. The row and withChildren helpers make the trees. The fixture
 * wraps a root into an observed document and replaces the clock of DMDocument, so tests move time
 * by assigning a number. Marks and times depend on observation, so tests start it first and clear
 * the modified flags before the change they examine.
 */
#include "model/document/DMAppSettings.h"
#include "model/document/DMDocument.h"
#include "model/document/DMFolder.h"
#include "model/xml/EZDocument.h"
#include "model/xml/EZElement.h"
#include "model/xml/KSPropertyList.h"
#include "model/xml/KSTreeItemDictionaryForm.h"
#include "model/xml/KSTreeItemXML.h"

#include "RecordingNotifier.h"
#include "TestTreeItems.h"

#include <QThreadPool>

#include <gtest/gtest.h>

namespace {

using Row = DMDocumentInnerObjectPtr;

// The ID doubles as the title. A row made here can store a state that the children it gets later
// contradict, which the tests of derived states rely on.
Row row(const QString &id, DMCompletionState state = DMCompletionStateUnchecked)
{
    auto item = KSTreeItem::create<DMDocumentInnerObject>();
    item->setID(id);
    item->setTitle(id);
    item->setNeedsReloading(false);
    item->beginLoading(); // store the state without spreading it
    item->setCompletionState(state);
    item->endLoading();
    return item;
}

// Gives back the same parent, not a copy, so calls can be nested to write a tree in one
// expression.
Row withChildren(Row parent, std::initializer_list<Row> children)
{
    for (const Row &child : children)
        parent->addChild(child);
    return parent;
}

// The clock is static and shared by all documents, so each test installs its own and removes it at
// the end.
class DMDocumentTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The lambda reads the member each time it is called, so a later assignment to clock is
        // what documents see next.
        DMDocument::setClock([this] { return clock; });
    }
    // The lambda holds a pointer to this fixture and must not outlive it.
    void TearDown() override { DMDocument::setClock({}); }

    // The order matters: the ID and the rows go in first, then the modified flag is cleared, then
    // observation starts. A test therefore begins with an unmodified document, and only its own
    // changes count.
    std::shared_ptr<DMDocument> documentWith(const Row &root)
    {
        auto document = KSTreeItem::create<DMDocument>();
        document->setID(u"Doc"_s);
        document->setContext(root);
        document->setModified(false);
        document->beginObservation();
        return document;
    }

    double clock = 1000;
};

// These keys become the element names in the document file, so their spelling has to stay as it is
// for existing files to be read. The order is pinned too.
TEST_F(DMDocumentTest, PersistentKeysInOrder)
{
    EXPECT_EQ(DMDocument::staticClassInfo().propertyKeysToSyncArray(),
              (QStringList{u"isExpanded"_s, u"isGroup"_s, u"title"_s, u"password"_s, u"markColor"_s, u"note"_s,
                           u"context"_s, u"fontSize"_s, u"defaultFontStyle"_s, u"defaultColor"_s,
                           u"numerationStyle"_s, u"evernoteGUID"_s, u"updatedInEvernote"_s,
                           u"lastModificationTime"_s, u"showCheckBox"_s, u"hideCheckedEnements"_s,
                           u"hideUncheckedEnements"_s, u"resizebleLineForTextSize"_s,
                           u"showNotesOnlyForSelectedRow"_s, u"readOnly"_s}));
    EXPECT_EQ(DMDocumentInnerObject::staticClassInfo().propertyKeysToSyncArray(),
              (QStringList{u"isExpanded"_s, u"isGroup"_s, u"title"_s, u"completionState"_s, u"color"_s,
                           u"fontStyle"_s, u"notes"_s}));

    auto document = KSTreeItem::create<DMDocument>();
    EXPECT_EQ(document->fontSize(), 18);
    // A new document takes its time from the installed clock, which starts at 1000.
    EXPECT_EQ(document->lastModificationTime(), clock);
    EXPECT_EQ(document->defaultTitle(), u"Outline"_s);
    EXPECT_TRUE(document->undoManager());
}

TEST_F(DMDocumentTest, CheckStateIsDerivedFromLeaves)
{
    // A(B(C D) E): C unchecked makes B and A unchecked whatever they store.
    auto c = row(u"C"_s), d = row(u"D"_s, DMCompletionStateChecked), e = row(u"E"_s, DMCompletionStateChecked);
    // B stores checked but has the unchecked C below it, so its stored state and its answer
    // differ.
    auto b = withChildren(row(u"B"_s, DMCompletionStateChecked), {c, d});
    auto a = withChildren(row(u"A"_s, DMCompletionStateChecked), {b, e});
    EXPECT_EQ(b->completionState(), DMCompletionStateUnchecked);
    EXPECT_EQ(a->completionState(), DMCompletionStateUnchecked);
    EXPECT_TRUE(a->hasCheckedSubItems());
    EXPECT_TRUE(a->canCheckAll());

    // Only C is set. B and A follow without a call because C, D and E, all the leaves, are now
    // checked.
    c->setCompletionState(DMCompletionStateChecked);
    EXPECT_EQ(a->completionState(), DMCompletionStateChecked);
    EXPECT_FALSE(a->canCheckAll());

    // A leaf: canCheckAll counts only rows below it.
    auto leaf = row(u"L"_s);
    // An unchecked leaf has nothing below it to check. For canUncheckAll the row itself does
    // count, as the last line shows.
    EXPECT_FALSE(leaf->canCheckAll());
    EXPECT_FALSE(leaf->canUncheckAll());
    leaf->setCompletionState(DMCompletionStateChecked);
    EXPECT_TRUE(leaf->canUncheckAll());
}

// Every paint of a row asks for its check state and whether a row below is checked: the answers
// are kept, so that a row near the top of a large outline is not a walk over its subtree each
// time, and a change reads again only the rows above it and their children.
TEST_F(DMDocumentTest, CheckStatesOfALargeSubtreeAreReadOnceAndFollowEveryChange)
{
    constexpr int kGroups = 10;
    constexpr int kLeaves = 1000;
    auto top = row(u"top"_s);
    QList<Row> groups;
    for (int group = 0; group < kGroups; ++group) {
        groups << row(u"g%1"_s.arg(group));
        top->addChild(groups.last());
        for (int leaf = 0; leaf < kLeaves; ++leaf)
            groups.last()->addChild(row(u"g%1-%2"_s.arg(group).arg(leaf)));
    }
    // The counter is static and keeps running, so only the difference around a call says anything.
    const auto readsFor = [&](const std::function<void()> &asking) {
        const quint64 before = DMDocumentInnerObject::rowsReadForCheckStates();
        asking();
        return DMDocumentInnerObject::rowsReadForCheckStates() - before;
    };
    // What a paint of the top rows asks.
    const auto states = [&] {
        // The answers come in pairs of checked and has-checked-below. The top has places 0 and 1,
        // and group g has 2 * (g + 1) and the one after it, so group 3 is at 8 and 9.
        QList<bool> answers{top->completionState() == DMCompletionStateChecked, top->hasCheckedSubItems()};
        for (const Row &group : std::as_const(groups))
            answers << (group->completionState() == DMCompletionStateChecked) << group->hasCheckedSubItems();
        return answers;
    };
    QList<bool> expected(2 * (kGroups + 1), false);
    // The first round reads each of the 10 groups and each of their 1000 leaves once, 10 * 1001 =
    // 10010 rows. The top is no one's child here and is not counted.
    EXPECT_EQ(readsFor([&] { EXPECT_EQ(states(), expected); }), quint64(kGroups * (kLeaves + 1)));
    EXPECT_EQ(readsFor([&] { EXPECT_EQ(states(), expected); }), 0u);

    // One change: the group's leaves and the top's groups are read again, once.
    const Row leaf = std::static_pointer_cast<DMDocumentInnerObject>(groups[3]->totalChildAtIndex(7));
    leaf->setCompletionState(DMCompletionStateChecked);
    // One checked leaf in group 3 changes has-checked-below for the top and for that group.
    // Neither becomes checked itself, since 999 leaves of the group are not.
    expected[1] = expected[2 * 4 + 1] = true;
    // 1000 leaves of group 3 and the 10 groups below the top are read, 1010 rows; the other nine
    // groups keep their answers.
    EXPECT_EQ(readsFor([&] { EXPECT_EQ(states(), expected); }), quint64(kLeaves + kGroups));

    // The checked leaf moves to another group; then a third group's rows are replaced by one
    // whose rows are all checked, which makes the group checked; then that row goes.
    leaf->deleteFromParent();
    groups[5]->addChild(leaf);
    expected[2 * 4 + 1] = false;
    expected[2 * 6 + 1] = true;
    // An upper bound of 3010, not an exact count: two groups changed their children, and the top
    // reads its groups again.
    EXPECT_LE(readsFor([&] { EXPECT_EQ(states(), expected); }), quint64(3 * kLeaves + kGroups));
    // This row stores unchecked and answers checked through its child, so group 8 has to use the
    // derived answer of its child and not the stored one.
    const Row only = withChildren(row(u"only"_s), {row(u"only-1"_s, DMCompletionStateChecked)});
    groups[8]->deleteAllChildren();
    groups[8]->addChild(only);
    expected[2 * 9] = expected[2 * 9 + 1] = true;
    // At most 12 rows: the 10 groups, the new row and its child. The top stays unchecked because
    // of the other groups.
    EXPECT_LE(readsFor([&] { EXPECT_EQ(states(), expected); }), quint64(kGroups + 2));
    // A group left without children answers what it stores.
    only->deleteFromParent();
    // Group 8 was made unchecked and nothing has set it since, so without children it falls back
    // to that.
    expected[2 * 9] = expected[2 * 9 + 1] = false;
    EXPECT_EQ(states(), expected);
}

// Loading decides whether a state spreads. While a file is read each row brings its own state, and
// a parent that passed its state down would overwrite those of its children.
TEST_F(DMDocumentTest, SettingStateReachesSubtreeUnlessLoading)
{
    auto c = row(u"C"_s);
    auto b = withChildren(row(u"B"_s), {c});
    auto a = withChildren(row(u"A"_s), {b});

    a->beginLoading();
    a->setCompletionState(DMCompletionStateChecked);
    a->endLoading();
    // A stored checked without passing it on, so the leaf keeps its own state.
    EXPECT_EQ(c->completionState(), DMCompletionStateUnchecked);

    a->setCompletionState(DMCompletionStateChecked);
    EXPECT_EQ(c->completionState(), DMCompletionStateChecked);
    EXPECT_EQ(b->valueForKey(u"completionState"_s).toLongLong(), DMCompletionStateChecked);

    a->uncheckAll();
    // Setting, checkAll and uncheckAll reach down to the leaf two levels below.
    EXPECT_EQ(c->completionState(), DMCompletionStateUnchecked);
    EXPECT_FALSE(a->hasCheckedSubItems());
    a->checkAll();
    EXPECT_EQ(a->completionState(), DMCompletionStateChecked);
}

// A deep style is made of the bits that all the rows asked have in common, and a deep colour is
// the one the direct children share, or 0 when they differ.
TEST_F(DMDocumentTest, StylesAndColoursDeep)
{
    auto grandchild = row(u"G"_s);
    auto bold = withChildren(row(u"B"_s), {grandchild});
    auto boldItalic = row(u"I"_s);
    auto parent = withChildren(row(u"P"_s), {bold, boldItalic});
    bold->setFontStyle(LNFontStyleBold);
    grandchild->setFontStyle(LNFontStyleBold | LNFontStyleUnderline);
    boldItalic->setFontStyle(LNFontStyleBold | LNFontStyleItalic);
    parent->setFontStyle(LNFontStyleStrikethrough);

    // The children hold bold and bold with italic, so bold is what they share. The strikethrough
    // of the parent is left out.
    EXPECT_EQ(parent->fontStyleDeepExceptRoot(true, true), LNFontStyleBold);
    // With the parent included, strikethrough and bold have no bit in common and nothing remains.
    EXPECT_EQ(parent->fontStyleDeep(true), 0u);
    auto leaf = row(u"L"_s);
    leaf->setFontStyle(40);
    EXPECT_EQ(leaf->fontStyleDeep(true), 40u); // a leaf answers its bits unmasked

    parent->enableFontStyleDeep(LNFontStyleUnderline, true);
    // Underline was added to each row below the parent, so it joins bold as a shared bit. Italic
    // is still on one child only.
    EXPECT_EQ(parent->fontStyleDeepExceptRoot(true, true), LNFontStyleBold | LNFontStyleUnderline);

    // "Clear" without deep clears the row and its children, not the grandchildren.
    parent->enableFontStyleDeep(LNFontStyleClear, false);
    EXPECT_EQ(parent->fontStyle(), 0u);
    EXPECT_EQ(bold->fontStyle(), 0u);
    EXPECT_EQ(grandchild->fontStyle(), LNFontStyleBold | LNFontStyleUnderline);
    parent->disableFontStyleDeep(LNFontStyleUnderline, true);
    // Taking underline away with deep set reaches the grandchild and leaves its other bits alone.
    EXPECT_EQ(grandchild->fontStyle(), LNFontStyleBold);

    parent->setFontColorDeep(3, true);
    EXPECT_EQ(grandchild->color(), 3);
    grandchild->setColor(5);
    EXPECT_EQ(parent->colorDeep(true), 3); // only direct children count
    boldItalic->setColor(4);
    // The children now have 3 and 4, which gives 0. Without deep the next line gets the parent's
    // own 3.
    EXPECT_EQ(parent->colorDeep(true), 0);
    EXPECT_EQ(parent->colorDeep(false), 3);
}

// The time moves only when more than 60 seconds have passed since the last move. At 1060 the
// difference is exactly 60 and it stays at 1000; at 1061 it moves; at 1090 only 29 seconds have
// passed since then.
TEST_F(DMDocumentTest, ModificationTimeMovesAtMostOnceAMinute)
{
    auto child = row(u"R"_s);
    auto document = documentWith(withChildren(DMDocumentInnerObject::rootInnerObject(), {child}));
    const double created = document->lastModificationTime();

    clock = created + 60;
    child->setTitle(u"one"_s);
    EXPECT_EQ(document->lastModificationTime(), created);
    clock = created + 61;
    child->setTitle(u"two"_s);
    EXPECT_EQ(document->lastModificationTime(), created + 61);
    clock = created + 90;
    child->setNotes(u"three"_s);
    EXPECT_EQ(document->lastModificationTime(), created + 61);
}

// Follows a change upwards. A change in a row at any depth tried here marks the document but stops
// there, while a change to a setting of the document goes on to the folder.
TEST_F(DMDocumentTest, ChangeInsideRowsMarksDocumentModified)
{
    auto grandchild = row(u"G"_s);
    auto root = withChildren(DMDocumentInnerObject::rootInnerObject(), {withChildren(row(u"R"_s), {grandchild})});
    auto document = documentWith(root);
    auto folder = makeItem<DMFolder>(u"F"_s);
    folder->addChild(document);
    folder->beginObservation();
    folder->setModified(false);
    // Putting the document into the folder is a change as well, so both flags are cleared once the
    // tree is complete.
    document->setModified(false);
    ASSERT_FALSE(document->modified());

    grandchild->setColor(2);
    EXPECT_TRUE(document->modified());
    EXPECT_FALSE(folder->modified()); // rows do not mark the folder

    document->setModified(false);
    grandchild->addChild(row(u"New"_s));
    EXPECT_TRUE(document->modified());

    // Closing every row at once reports once, and counts as each row's own change.
    document->setModified(false);
    // More than a minute has to pass, or the time would stay where it is and the check on it below
    // would fail.
    clock += 100;
    root->collapseAll();
    EXPECT_TRUE(document->modified());
    EXPECT_EQ(document->lastModificationTime(), clock);
    // The single report for the whole tree must not cost the rows their own marks.
    EXPECT_TRUE(root->itemByID(u"R"_s)->modified());

    // The document's own settings mark the folder that holds it.
    document->setShowCheckBox(true);
    EXPECT_TRUE(folder->modified());
}

TEST_F(DMDocumentTest, RenamingDocumentMovesItsTimeAndMarksFolder)
{
    auto document = documentWith(DMDocumentInnerObject::rootInnerObject());
    auto folder = makeItem<DMFolder>(u"F"_s);
    folder->addChild(document);
    folder->beginObservation();
    folder->setModified(false);
    // This goes past the minute, so the rename is allowed to move the time.
    clock += 100;
    document->setTitle(u"Renamed"_s);
    EXPECT_TRUE(folder->modified());
    EXPECT_EQ(document->lastModificationTime(), clock);
}

// Setting by key takes a general tree item, so the class has to be checked at run time. A wrong
// one is refused with false and a log line, and the document stays without rows.
TEST_F(DMDocumentTest, ContextTakesOnlyRows)
{
    auto document = KSTreeItem::create<DMDocument>();
    LogRecorder log;
    EXPECT_FALSE(document->setValueForKey(QVariant::fromValue(KSTreeItemPtr(makeItem(u"X"_s))), u"context"_s));
    EXPECT_FALSE(document->context());
    EXPECT_FALSE(log.lines().isEmpty());

    auto root = DMDocumentInnerObject::rootInnerObject();
    EXPECT_TRUE(document->setValueForKey(QVariant::fromValue(KSTreeItemPtr(root)), u"context"_s));
    EXPECT_EQ(document->context(), root);
    // The link goes both ways: taking a root also tells it which document it belongs to.
    EXPECT_EQ(root->document(), document);
    EXPECT_TRUE(document->isContentLoaded());
    document->unloadContentDeep(true);
    EXPECT_FALSE(document->isContentLoaded());
    // The test still holds the root, so unloading has to cut its link to the document; the root
    // does not simply disappear.
    EXPECT_FALSE(root->document());
}

// Each flag hides the rows in its own state, and they are independent. With both set, no row is
// left to display.
TEST_F(DMDocumentTest, DisplayFilterFollowsHideFlags)
{
    auto checked = row(u"C"_s, DMCompletionStateChecked), unchecked = row(u"U"_s);
    auto document = documentWith(withChildren(DMDocumentInnerObject::rootInnerObject(), {checked, unchecked}));
    EXPECT_TRUE(checked->shouldDisplayItem());
    document->setHideCheckedElements(true);
    EXPECT_FALSE(checked->shouldDisplayItem());
    EXPECT_TRUE(unchecked->shouldDisplayItem());
    document->setHideUncheckedElements(true);
    EXPECT_FALSE(checked->shouldDisplayItem());
    EXPECT_FALSE(unchecked->shouldDisplayItem());
}

TEST_F(DMDocumentTest, PasswordMarkerAndLockState)
{
    auto document = KSTreeItem::create<DMDocument>();
    EXPECT_TRUE(document->isUnLocked());
    // This one value stands for no password: it is turned into an empty one, and the document does
    // not count as secure.
    document->setPassword(u"emptyLockMarker"_s);
    EXPECT_EQ(document->password(), u""_s);
    EXPECT_FALSE(document->isSecure());

    auto folder = makeItem<DMFolder>(u"F"_s);
    auto locked = makeItem<DMFolder>(u"Inner"_s);
    folder->addChild(locked);
    RecordingNotifier notifier;
    locked->setPassword(u"1234"_s);
    // A folder with a password has to be unlocked explicitly before the lock can be seen to close
    // again.
    locked->setIsUnLocked(true);
    EXPECT_TRUE(locked->isUnLocked());
    locked->setEventsNotifier(&notifier);
    locked->setIsUnLocked(true);
    // Unlocking what is already unlocked is not a change and is not reported.
    EXPECT_TRUE(notifier.lines.isEmpty());
    folder->lockAllSubitems();
    EXPECT_FALSE(locked->isUnLocked());
    // Locking from the parent folder does reach the notifier, in two lines.
    EXPECT_EQ(notifier.lines.size(), 2);
}

TEST_F(DMDocumentTest, CopiesLeaveOutContent)
{
    auto kept = documentWith(DMDocumentInnerObject::rootInnerObject());
    auto changed = documentWith(DMDocumentInnerObject::rootInnerObject());
    // The helper gives both documents the same ID, so one is renamed to let childWithId find each
    // of them.
    changed->setID(u"Changed"_s);
    auto folder = makeItem<DMFolder>(u"F"_s);
    folder->addChild(kept);
    folder->addChild(changed);
    kept->setModified(false);
    changed->setModified(true);

    auto withoutContent = folder->copyDeepWithoutContent();
    for (const KSTreeItemPtr &child : withoutContent->childItems())
        EXPECT_FALSE(std::dynamic_pointer_cast<DMDocument>(child)->context());
    EXPECT_TRUE(kept->context());
    // The copy leaves no skip flag behind on the folder or the document. A flag left on would make
    // later copies lose their rows as well.
    EXPECT_FALSE(folder->skipContentCopying());
    EXPECT_FALSE(kept->skipContentCopying());

    // The modified flag of each document decides: "Doc" was cleared and comes without rows,
    // "Changed" was marked and brings them.
    auto onlyModified = folder->copyDeepWithContentForModified();
    EXPECT_FALSE(std::dynamic_pointer_cast<DMDocument>(onlyModified->childWithId(u"Doc"_s))->context());
    EXPECT_TRUE(std::dynamic_pointer_cast<DMDocument>(onlyModified->childWithId(u"Changed"_s))->context());
}

// A document that takes another's rows (as the store's base takes each save's) lets go of its
// own: large ones no one else holds are freed on a pool thread, and rows still held elsewhere
// stay whole for their holder.
TEST_F(DMDocumentTest, TakingAnothersRowsLetsGoOfItsOwnAndLeavesRowsHeldElsewhereWhole)
{
    constexpr int kRows = 12000;  // enough to be freed aside
    // The first round leaves the document as the only holder of its rows; in the second the test
    // holds them too.
    for (const bool heldElsewhere : {false, true}) {
        SCOPED_TRACE(heldElsewhere);
        Row own = DMDocumentInnerObject::rootInnerObject();
        for (int n = 0; n < kRows; ++n)
            own->addChild(row(u"own-%1"_s.arg(n)));
        ASSERT_TRUE(own->itemByID(u"own-7"_s));  // the rows' index of IDs, which counts them
        ASSERT_GE(own->treeSizeHint(), kRows);
        auto base = documentWith(own);
        auto saved = documentWith(withChildren(DMDocumentInnerObject::rootInnerObject(), {row(u"saved"_s)}));
        const std::weak_ptr<DMDocumentInnerObject> weakOwn = own;
        Row holder = heldElsewhere ? own : nullptr;
        // Without this the test itself would keep the rows alive in both rounds.
        own.reset();

        base->copyFrom(*saved, false);
        EXPECT_TRUE(base->context()->itemByID(u"saved"_s));
        EXPECT_FALSE(base->context()->itemByID(u"own-7"_s));
        // The rows are freed on another thread, so the weak pointer can be judged only once the
        // pool has finished.
        QThreadPool::globalInstance()->waitForDone();
        EXPECT_EQ(weakOwn.expired(), !heldElsewhere);
        if (holder) {
            EXPECT_EQ(holder->totalChildCount(), kRows);
            // The last row still has its parent, which shows that the release did not take the
            // tree apart while someone held it.
            EXPECT_EQ(holder->itemByID(u"own-11999"_s)->parent(), holder);
        }
    }
}

TEST_F(DMDocumentTest, NewDocumentTakesAppSettings)
{
    auto settings = KSTreeItem::create<DMAppSettings>();
    settings->setFontSize(22);
    settings->setNumerationStyle(2);
    settings->setHideCheckedElements(true);
    auto document = KSTreeItem::create<DMDocument>();
    // Read-only is set beforehand to show that taking the settings does not reset it.
    document->setReadOnly(true);
    document->configureWithDefaultParams(*settings);
    EXPECT_EQ(document->fontSize(), 22);
    EXPECT_EQ(document->numerationStyle(), 2);
    EXPECT_TRUE(document->showCheckBox());
    EXPECT_TRUE(document->hideCheckedElements());
    EXPECT_TRUE(document->readOnly());
}

// The same saved text is read three times: as written, with the root marked as no group, and with
// the rows under another class name.
TEST_F(DMDocumentTest, RowsTravelThroughTheFileAndOnlyRowsAreTaken)
{
    auto child = row(u"R"_s, DMCompletionStateChecked);
    child->setNotes(u"note"_s);
    auto document = documentWith(withChildren(DMDocumentInnerObject::rootInnerObject(), {child}));
    document->setShowCheckBox(true);
    EZElement element(u"Doc"_s);
    KSTreeItemXML::saveSelfRecursive(*document, &element, true);

    auto read = KSTreeItem::create<DMDocument>();
    KSTreeItemXML::loadSelf(*read, &element);
    ASSERT_TRUE(read->context());
    EXPECT_TRUE(read->showCheckBox());
    auto readRow = std::dynamic_pointer_cast<DMDocumentInnerObject>(read->context()->childWithId(u"R"_s));
    ASSERT_TRUE(readRow);
    EXPECT_EQ(readRow->notes(), u"note"_s);
    EXPECT_EQ(readRow->completionState(), DMCompletionStateChecked);
    // The link from a row to its document is not in the list of stored keys, so reading has to
    // restore it.
    EXPECT_EQ(readRow->document(), read);

    // A row that a file calls no group still keeps its children.
    QString text = element.prettyXML();
    text.replace(u"<isGroup className=\"NSNumber\">1</isGroup>"_s, u"<isGroup className=\"NSNumber\">0</isGroup>"_s);
    // Makes sure the replacement found its text. Otherwise the unchanged file would be read and
    // the check below would prove nothing.
    ASSERT_NE(text, element.prettyXML());
    auto notGroup = KSTreeItem::create<DMDocument>();
    // The temporary document lives until the end of this statement, which covers the whole load
    // from its root element.
    KSTreeItemXML::loadSelf(*notGroup, EZDocument::documentWithXMLString(text).rootElement());
    ASSERT_TRUE(notGroup->context());
    EXPECT_EQ(notGroup->context()->totalChildCount(), 1);

    // A "context" of another class is left out with a warning.
    text = element.prettyXML();
    text.replace(u"<context className=\"DMDocumentInnerObject\""_s, u"<context className=\"DMFolder\""_s);
    ASSERT_NE(text, element.prettyXML());
    EZDocument hostile = EZDocument::documentWithXMLString(text);
    auto guarded = KSTreeItem::create<DMDocument>();
    LogRecorder log;
    KSTreeItemXML::loadSelf(*guarded, hostile.rootElement());
    EXPECT_FALSE(guarded->context());
    EXPECT_FALSE(log.lines().isEmpty());
}

TEST_F(DMDocumentTest, RowsFromClipboardDataHoldOnlyRows)
{
    // Clipboard data is written by any program: an entry of another class among the children of
    // a row is left out, as it is when read from a file.
    auto entry = [](const QString &id, const QString &className, const QVariantList &children = {}) {
        return QVariantMap{{u"id"_s, id}, {u"className"_s, className}, {u"children"_s, children}};
    };
    // The folder F sits below the row A, and K is a plain tree item directly below P. Leaving out
    // both gives P(A B) and two warnings, so the check has to work on each level.
    const QVariantMap pasted = entry(u"P"_s, u"DMDocumentInnerObject"_s,
                                     {entry(u"A"_s, u"DMDocumentInnerObject"_s, {entry(u"F"_s, u"DMFolder"_s)}),
                                      entry(u"K"_s, u"KSTreeItem"_s), entry(u"B"_s, u"DMDocumentInnerObject"_s)});
    LogRecorder log;
    const KSTreeItemPtr rows = KSTreeItemDictionaryForm::itemWithData(KSPropertyList::dataWithPropertyList(pasted));
    ASSERT_TRUE(std::dynamic_pointer_cast<DMDocumentInnerObject>(rows));
    EXPECT_EQ(shapeOf(rows), u"P(A B)"_s);
    EXPECT_EQ(log.lines().filter(u"WARNING::"_s).size(), 2);

    auto target = row(u"T"_s);
    // Reading into an existing row goes through the same check. The row also takes over the ID,
    // which is why T prints as P afterwards.
    ASSERT_TRUE(KSTreeItemDictionaryForm::configureWithData(*target, KSPropertyList::dataWithPropertyList(pasted)));
    EXPECT_EQ(shapeOf(target), u"P(A B)"_s);
}

TEST_F(DMDocumentTest, PinTravelsInTheFileButNeverInTheLog)
{
    // Recording starts before anything else, so lines written while setting, unlocking, locking,
    // saving and loading are all searched at the end.
    LogRecorder log;
    auto document = documentWith(DMDocumentInnerObject::rootInnerObject());
    auto folder = makeItem<DMFolder>(u"F"_s);
    folder->addChild(document);
    folder->beginObservation();
    document->setPassword(u"4711"_s);
    document->setIsUnLocked(true);
    folder->lockAllSubitems();
    EZElement element(u"Doc"_s);
    KSTreeItemXML::saveSelfRecursive(*folder, &element, true);
    EXPECT_TRUE(element.prettyXML().contains(u"<password className=\"NSString\">4711</password>"_s));

    auto read = KSTreeItem::create<DMFolder>();
    KSTreeItemXML::loadSelf(*read, &element);
    auto readDocument = std::dynamic_pointer_cast<DMDocument>(read->childWithId(u"Doc"_s));
    ASSERT_TRUE(readDocument);
    EXPECT_EQ(readDocument->password(), u"4711"_s);
    // The unlocked state is not among the stored keys, so a document with a password is locked
    // when it is read back.
    EXPECT_FALSE(readDocument->isUnLocked());
    for (const QString &line : log.lines())
        EXPECT_FALSE(line.contains(u"4711"_s)) << line.toStdString();
}

} // namespace

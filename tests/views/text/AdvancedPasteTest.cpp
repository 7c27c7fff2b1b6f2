#include "views/text/AdvancedPaste.h"

#include "views/text/KSTextInputViewPasteDelegate.h"
#include "views/text/LNManagerTextView.h"
#include "views/text/LNNoteTextView.h"
#include "views/text/LNTextView.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// Logs every question and callback as one line; answers as it is told.
class RecordingPasteDelegate : public QObject, public KSTextInputViewPasteDelegate
{
public:
    bool breakAnswer = false;
    std::optional<bool> usualAnswer;
    QString customText;  // what the custom paste inserts
    bool deleteSelfWhenWillPaste = false;
    QStringList log;

    bool textInputShouldBreakEditingAfterPaste(QWidget *) override
    {
        log << QStringLiteral("should break");
        return breakAnswer;
    }
    void textInputViewWillPaste(QWidget *view) override
    {
        log << QStringLiteral("will paste, focused %1").arg(view->hasFocus() ? "yes" : "no");
        if (deleteSelfWhenWillPaste)
            delete this;
    }
    std::optional<bool> textInputShouldPasteAsUsual(QWidget *) override
    {
        log << QStringLiteral("should paste as usual");
        return usualAnswer;
    }
    void textInputCustomPaste(QWidget *view) override
    {
        log << QStringLiteral("custom paste");
        if (auto *field = qobject_cast<QLineEdit *>(view))
            field->insert(customText);
        else if (auto *text = qobject_cast<QPlainTextEdit *>(view))
            text->insertPlainText(customText);
    }
    void textInputViewDidPaste(QWidget *view) override
    {
        log << QStringLiteral("did paste, text %1").arg(textOf(view));
    }

    static QString textOf(const QWidget *view)
    {
        if (const auto *field = qobject_cast<const QLineEdit *>(view))
            return field->text();
        return static_cast<const QPlainTextEdit *>(view)->toPlainText();
    }
};

// A shown, active window with a text field and a row title, each inside a parent that takes the
// focus when editing is broken off.
struct PasteWindow
{
    PasteWindow()
    {
        auto *layout = new QVBoxLayout(&window);
        for (QWidget *view : {static_cast<QWidget *>(field), static_cast<QWidget *>(title)}) {
            auto *holder = new QWidget(&window);
            (new QVBoxLayout(holder))->addWidget(view);
            layout->addWidget(holder);
        }
        window.show();
        QApplication::setActiveWindow(&window);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    QWidget window;
    QLineEdit *field = new QLineEdit;
    LNTextView *title = new LNTextView;
};

struct RoutingCase
{
    const char *name;
    bool breaks;
    std::optional<bool> usual;
    QString customText;
    QString text;  // the text after the paste, in both views
    QStringList log;
};

}  // namespace

TEST(AdvancedPasteTest, TheDelegatesAnswersDecideWhatAPasteDoes)
{
    const QStringList usualLog = {"should break", "will paste, focused yes", "should paste as usual",
                                  "did paste, text ab+clip"};
    const RoutingCase cases[] = {
        {"no answers", false, std::nullopt, {}, "ab+clip", usualLog},
        {"paste as usual", false, true, {}, "ab+clip", usualLog},
        {"custom paste that inserts nothing", false, false, {}, "ab",
         {"should break", "will paste, focused yes", "should paste as usual", "custom paste", "did paste, text ab"}},
        {"custom paste", false, false, "[rows]", "ab[rows]",
         {"should break", "will paste, focused yes", "should paste as usual", "custom paste",
          "did paste, text ab[rows]"}},
        // Editing has ended before the delegate hears of the paste.
        {"break editing first", true, std::nullopt, {}, "ab+clip",
         {"should break", "will paste, focused no", "should paste as usual", "did paste, text ab+clip"}},
    };
    for (const RoutingCase &routing : cases) {
        SCOPED_TRACE(routing.name);
        QGuiApplication::clipboard()->setText(QStringLiteral("+clip"));
        PasteWindow window;
        window.field->setText(QStringLiteral("ab"));
        window.title->setPlainText(QStringLiteral("ab"));
        window.title->moveCursor(QTextCursor::End);

        // The Paste command routes the focused field; the title routes its own Paste key.
        for (QWidget *view : {static_cast<QWidget *>(window.field), static_cast<QWidget *>(window.title)}) {
            RecordingPasteDelegate delegate;
            delegate.breakAnswer = routing.breaks;
            delegate.usualAnswer = routing.usual;
            delegate.customText = routing.customText;
            AdvancedPaste::setCopyPasteDelegate(view, &delegate);
            view->setFocus();
            if (view == window.title)
                QTest::keyClick(view, Qt::Key_V, Qt::ControlModifier);
            else
                AdvancedPaste::routePaste(view);
            EXPECT_EQ(RecordingPasteDelegate::textOf(view), routing.text) << view->metaObject()->className();
            EXPECT_EQ(delegate.log, routing.log) << view->metaObject()->className();
        }
    }
}

TEST(AdvancedPasteTest, WithoutADelegateAViewPastesAsQtDoes)
{
    QGuiApplication::clipboard()->setText(QStringLiteral("clip"));
    PasteWindow window;
    window.field->setText(QStringLiteral("ab"));
    AdvancedPaste::routePaste(window.field);
    EXPECT_EQ(window.field->text(), "abclip");

    // A delegate that has gone leaves the view without one.
    auto *gone = new RecordingPasteDelegate;
    AdvancedPaste::setCopyPasteDelegate(window.title, gone);
    delete gone;
    EXPECT_EQ(AdvancedPaste::copyPasteDelegate(window.title), nullptr);
    AdvancedPaste::routePaste(window.title);
    EXPECT_EQ(window.title->toPlainText(), "clip");

    // A delegate that goes during the routing ends it there.
    auto *leaving = new RecordingPasteDelegate;
    leaving->deleteSelfWhenWillPaste = true;
    AdvancedPaste::setCopyPasteDelegate(window.field, leaving);
    AdvancedPaste::routePaste(window.field);
    EXPECT_EQ(window.field->text(), "abclip");

    // A widget that holds no text is not routed, delegate or not.
    RecordingPasteDelegate delegate;
    QWidget plain;
    AdvancedPaste::setCopyPasteDelegate(&plain, &delegate);
    AdvancedPaste::routePaste(&plain);
    EXPECT_TRUE(delegate.log.isEmpty());
}

TEST(AdvancedPasteTest, TheContextMenusPasteIsRouted)
{
    QGuiApplication::clipboard()->setText(QStringLiteral("clip"));
    PasteWindow window;
    RecordingPasteDelegate delegate;
    delegate.usualAnswer = false;
    AdvancedPaste::setCopyPasteDelegate(window.title, &delegate);
    window.title->setFocus();
    std::unique_ptr<QMenu> menu(window.title->createContextMenu(QPoint(2, 2)));
    QAction *paste = menu->findChild<QAction *>(QStringLiteral("edit-paste"));
    ASSERT_NE(paste, nullptr);
    paste->trigger();
    EXPECT_EQ(delegate.log, QStringList({"should break", "will paste, focused yes", "should paste as usual",
                                         "custom paste", "did paste, text "}));
}

TEST(AdvancedPasteTest, NotesAndFolderTitlesTakeOnlyThePlainTextOfAPaste)
{
    auto *rich = new QMimeData;
    rich->setHtml(QStringLiteral("<b>bold</b><img src=\"file:///tmp/x.png\">"));
    rich->setText(QStringLiteral("bold"));
    QGuiApplication::clipboard()->setMimeData(rich);

    LNNoteTextView note;
    LNManagerTextView folderTitle;
    for (LNTextView *view : {static_cast<LNTextView *>(&note), static_cast<LNTextView *>(&folderTitle)}) {
        AdvancedPaste::routePaste(view);
        EXPECT_EQ(view->toPlainText(), "bold") << view->metaObject()->className();
        QTextCursor cursor(view->document());
        cursor.setPosition(2);
        EXPECT_NE(cursor.charFormat().fontWeight(), QFont::Bold) << view->metaObject()->className();
        EXPECT_FALSE(view->document()->toHtml().contains(QLatin1String("<img"))) << view->metaObject()->className();
    }

    // Nothing but an image: nothing is pasted.
    auto *image = new QMimeData;
    image->setImageData(QImage(4, 4, QImage::Format_RGB32));
    QGuiApplication::clipboard()->setMimeData(image);
    note.clear();
    AdvancedPaste::routePaste(&note);
    EXPECT_EQ(note.toPlainText(), "");
}

TEST(AdvancedPasteTest, TextMetaDataOfFieldsAndTextViews)
{
    QLineEdit field(QStringLiteral("abcdef"));
    field.setSelection(4, -2);  // selected from 4 back to 2
    LNTextView text;
    text.setPlainText(QStringLiteral("one\ntwo"));
    QTextCursor cursor = text.textCursor();
    cursor.setPosition(5);
    cursor.setPosition(2, QTextCursor::KeepAnchor);
    text.setTextCursor(cursor);
    QWidget plain;

    EXPECT_EQ(AdvancedPaste::numberOfCharacters(&field), 6);
    EXPECT_EQ(AdvancedPaste::caretPosition(&field), 2);
    EXPECT_EQ(AdvancedPaste::numberOfCharacters(&text), 7);
    EXPECT_EQ(AdvancedPaste::caretPosition(&text), 2);
    EXPECT_EQ(AdvancedPaste::numberOfCharacters(&plain), -1);
    EXPECT_EQ(AdvancedPaste::caretPosition(&plain), -1);
}

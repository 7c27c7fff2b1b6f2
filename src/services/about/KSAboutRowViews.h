// The rows of the about window: each row view has a class-wide fixed height, fills itself from
// its data source when the source is set (its row is set first), and draws a one-pixel line along
// its bottom edge. Outside text (the promoted apps' titles and descriptions) is shown as plain
// text. The rows take the colours of the design style current when they are made (the window
// makes them again when the style changes). Main thread only.
#pragma once

#include "foundation/design/KSDesignStyle.h"

#include <QColor>
#include <QImage>
#include <QString>
#include <QWidget>

class KSAboutBaseView;
class QLabel;
class QPushButton;

class KSAboutBaseViewDelegate
{
public:
    virtual ~KSAboutBaseViewDelegate() = default;
    virtual void aboutBaseViewDidSelect(KSAboutBaseView *view) = 0;
};

class KSAboutBaseViewDataSource
{
public:
    virtual ~KSAboutBaseViewDataSource() = default;
};

class KSAboutActionViewDataSource : public virtual KSAboutBaseViewDataSource
{
public:
    virtual QString imageNameForActionView(KSAboutBaseView *view) = 0;
    virtual QString titleForActionView(KSAboutBaseView *view) = 0;
};

class KSAboutHeaderViewDataSource : public virtual KSAboutBaseViewDataSource
{
public:
    virtual QString titleForAboutHeaderView(KSAboutBaseView *view) = 0;
};

class KSAboutAppViewDataSource : public virtual KSAboutBaseViewDataSource
{
public:
    virtual QImage imageForAppView(KSAboutBaseView *view) = 0;
    virtual QString titleForAppView(KSAboutBaseView *view) = 0;
    virtual QString descriptionForAppView(KSAboutBaseView *view) = 0;
};

// The about window's colours in a design style: light as the window was drawn, and a dark set
// around the main window's dark colour. Secondary text (the version, the apps' descriptions)
// stays readable on both grounds.
struct KSAboutColours
{
    QColor band;       // the table's background, the title and header rows
    QColor text;       // the product name, the notice, action and header titles
    QColor secondary;  // the version and the apps' descriptions
    QColor separator;  // the line at the bottom of each row
    QColor row;        // a row's background
    QColor selectedRow;

    static KSAboutColours forStyle(KSDesignStyle style);
    // Those of the design-style manager's current style.
    static KSAboutColours current();
};

// The one-pixel line at the bottom of a row.
class KSAboutSeparatorBaseView : public QWidget
{
    Q_OBJECT
public:
    explicit KSAboutSeparatorBaseView(QWidget *parent);

protected:
    void paintEvent(QPaintEvent *event) override;
};

class KSAboutBaseView : public QWidget
{
    Q_OBJECT
public:
    explicit KSAboutBaseView(QWidget *parent = nullptr);

    qsizetype row() const { return m_row; }
    void setRow(qsizetype row) { m_row = row; }
    KSAboutBaseViewDelegate *delegate() const { return m_delegate; }
    void setDelegate(KSAboutBaseViewDelegate *delegate) { m_delegate = delegate; }
    KSAboutBaseViewDataSource *dataSource() const { return m_dataSource; }
    // Stores the source and fills the view from it.
    void setDataSource(KSAboutBaseViewDataSource *dataSource);
    // Fills the view from its data source (named so as not to hide QWidget::update).
    virtual void updateContent() {}
    static int height() { return 0; }

protected:
    // Rows with their own background (the title and headers) fill it before their content.
    void fillBackground(const QColor &color);
    void resizeEvent(QResizeEvent *event) override;
    // Plain text in the about window's text colour.
    static QLabel *makeLabel(QWidget *parent, const QString &name);

private:
    qsizetype m_row = 0;
    KSAboutBaseViewDelegate *m_delegate = nullptr;
    KSAboutBaseViewDataSource *m_dataSource = nullptr;
    KSAboutSeparatorBaseView *m_separator;
};

// Row 0: the product's name, version and build, and the maker's notice.
class KSAboutTitleView : public KSAboutBaseView
{
    Q_OBJECT
public:
    explicit KSAboutTitleView(QWidget *parent = nullptr);
    // 67, or what the name, the version and the notice need at the system's text size.
    static int height();

    QLabel *appNameLabel() const { return m_appNameLabel; }
    QLabel *copyrightLabel() const { return m_copyrightLabel; }
    QLabel *versionLabel() const { return m_versionLabel; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    static int copyrightLines();
    // The name, the version and the notice, one below the other.
    static int textHeight();

    QLabel *m_appNameLabel;
    QLabel *m_copyrightLabel;
    QLabel *m_versionLabel;
};

class KSAboutActionView : public KSAboutBaseView
{
    Q_OBJECT
public:
    explicit KSAboutActionView(QWidget *parent = nullptr);
    static int height() { return 34; }
    void updateContent() override;

    QLabel *imageView() const { return m_imageView; }
    QLabel *title() const { return m_title; }

private:
    QLabel *m_imageView;
    QLabel *m_title;
};

class KSAboutHeaderView : public KSAboutBaseView
{
    Q_OBJECT
public:
    explicit KSAboutHeaderView(QWidget *parent = nullptr);
    static int height() { return 32; }
    void updateContent() override;

    QLabel *titleTextField() const { return m_titleTextField; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *m_titleTextField;
};

// The maker's Facebook, Twitter and YouTube pages.
class KSFollowUsView : public KSAboutBaseView
{
    Q_OBJECT
public:
    explicit KSFollowUsView(QWidget *parent = nullptr);
    static int height() { return 58; }

    void faceBookButtonPressed();
    void twitterButtonPressed();
    void youtubeButtonPressed();
    // Opens the maker's page of the type (0 Facebook, 1 Twitter, 2 YouTube).
    static void openServiceWithType(int type);
    // Whether any of the three pages is set; only the buttons of pages that are set show.
    static bool hasAnyService();

    QPushButton *button(int type) const { return m_buttons[type]; }

private:
    QPushButton *m_buttons[3];
};

class KSAboutAppView : public KSAboutBaseView
{
    Q_OBJECT
public:
    explicit KSAboutAppView(QWidget *parent = nullptr);
    static int height() { return 60; }
    void updateContent() override;

    QLabel *appIcon() const { return m_appIcon; }
    QLabel *appTitle() const { return m_appTitle; }
    QLabel *appDescription() const { return m_appDescription; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QLabel *m_appIcon;
    QLabel *m_appTitle;
    QLabel *m_appDescription;
};

// The about window: one column of fixed-height rows — the product's name, version and notice; six
// actions (support mail, rating, website, news, terms of use, privacy policy); the maker's three
// social links; and the maker's other apps from the promoted-apps list. A click on an action or
// app row runs it once and leaves no row selected; the other rows are inert. The window is sized
// for the rows up to the first two apps, follows the list's updates and the design style, and
// closes with Esc. Main thread only.
#pragma once

#include "foundation/design/KSDesignStyleSupportedProtocol.h"
#include "services/about/KSAboutRowViews.h"

#include <QWidget>

#include <optional>

class KSAboutWindowController;
class KSAdvertisingApp;
class KSAdvertisingAppsList;
class KSSupportData;
class QAbstractTableModel;
class QTableView;

class KSAboutWindowControllerDelegate
{
public:
    virtual ~KSAboutWindowControllerDelegate() = default;
    // Whether the "Rate the App" row shows; nothing when the delegate has no answer (it shows).
    virtual std::optional<bool> aboutWindowControllerShowRateTheApp(KSAboutWindowController *) { return std::nullopt; }
};

class KSAboutWindowController : public QWidget,
                                public KSDesignStyleSupportedProtocol,
                                public KSAboutBaseViewDelegate,
                                public KSAboutActionViewDataSource,
                                public KSAboutHeaderViewDataSource,
                                public KSAboutAppViewDataSource
{
    Q_OBJECT
public:
    // The apps come from the list given, else from the shared list.
    explicit KSAboutWindowController(KSAdvertisingAppsList *appsList = nullptr);
    ~KSAboutWindowController() override;

    KSAboutWindowControllerDelegate *delegate() const { return m_delegate; }
    // Stores the delegate and reloads the rows.
    void setDelegate(KSAboutWindowControllerDelegate *delegate);
    // Rebuilds the rows and sizes the window for them.
    void reloadBanners();

    static constexpr int numberOfCellsInTheFirstSection() { return 6; }
    bool showRateTheApp() const;
    // Whether the row's action can reach anywhere with the settings given (a support address, a
    // store page, a link, a news feed); a row that cannot is 0 high and cannot be selected.
    bool rowLeadsSomewhere(int row) const;
    int numberOfRows() const;
    int cellHeightForRow(int row) const;
    QString cellIdentifierForRow(int row) const;
    // The app shown in the row; null for other rows.
    std::shared_ptr<KSAdvertisingApp> advertisingAppForRow(int row) const;
    std::shared_ptr<KSAdvertisingApp> advertisingAppForView(KSAboutBaseView *view) const;
    KSSupportData &supportData();

    QTableView *tableView() const { return m_tableView; }
    KSAboutBaseView *viewAtRow(int row) const;

    QString imageNameForActionView(KSAboutBaseView *view) override;
    QString titleForActionView(KSAboutBaseView *view) override;
    QString titleForAboutHeaderView(KSAboutBaseView *view) override;
    QImage imageForAppView(KSAboutBaseView *view) override;
    QString titleForAppView(KSAboutBaseView *view) override;
    QString descriptionForAppView(KSAboutBaseView *view) override;
    void aboutBaseViewDidSelect(KSAboutBaseView *) override {}

    // The table's ground, and every row made again in the style's colours.
    void applyDesignStyle(KSDesignStyle style) override;

private:
    KSAboutBaseView *makeViewForRow(int row);
    void tableViewSelectionDidChange();
    void runRow(int row);
    void sendEvent(const QString &label);

    KSAdvertisingAppsList &m_appsList;
    KSAboutWindowControllerDelegate *m_delegate = nullptr;
    std::unique_ptr<KSSupportData> m_supportData;
    QTableView *m_tableView;
    QAbstractTableModel *m_model;
};

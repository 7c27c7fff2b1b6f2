// One of the maker's other apps in the promoted-apps list: its title (the app's name), a short
// description, the name of its icon folder and files under "Banners", and its identifiers. Read
// from the downloaded list file, so every value is outside text: the icon name becomes a path only
// when it is one plain path component, and the store identifier only ever fills one path segment
// of the store page address. Main thread only.
#pragma once

#include "model/tree/KSTreeItemWithTitle.h"

#include <QImage>
#include <QUrl>

#include <functional>

class KSAdvertisingApp : public KSTreeItemWithTitle
{
    KS_TREE_ITEM_CLASS
public:
    using KSTreeItemWithTitle::KSTreeItemWithTitle;

    // Adds the class to the tree-item classes that list files may name (once is enough).
    static void registerClass();

    QString appDescription() const { return m_appDescription; }
    void setAppDescription(const QString &value);
    QString iconName() const { return m_iconName; }
    void setIconName(const QString &value);
    QString appStoreId() const { return m_appStoreId; }
    void setAppStoreId(const QString &value);
    QString urlScheme() const { return m_urlScheme; }
    void setUrlScheme(const QString &value);
    QString macAppStoreId() const { return m_macAppStoreId; }
    void setMacAppStoreId(const QString &value);
    QString macBundleId() const { return m_macBundleId; }
    void setMacBundleId(const QString &value);
    QString iOSBundleIdentifier() const { return m_iOSBundleIdentifier; }
    void setIOSBundleIdentifier(const QString &value);

    // "<caches>/AdvertisingPackage/Banners".
    static QString pathToImages();
    // The icon for the screen's scale factor: "<icon>/<icon>.png" under pathToImages at factor 1,
    // "<icon>/<icon>@2x.png" otherwise. Null when the file is missing or the icon name is no plain
    // path component.
    QImage image() const;
    // The file of the icon at factor 1; invalid for an icon name that is no plain path component.
    QUrl iconUrl() const;
    // The app's store page (see appStorePageURLForID); invalid without an identifier.
    QUrl appStoreUrl() const;
    // "<urlScheme>://foo".
    QUrl appOpenUrl() const;
    // Never: every app of the list is shown.
    bool isApplicationInstalled() const { return false; }

    // Not empty, no "/" or "\", no "..", no leading ".".
    static bool isPlainPathComponent(const QString &name);
    // The screen's scale factor used by image(); tests give their own.
    static void setScaleFactorProvider(std::function<qreal()> provider);

private:
    QString iconPathWithSuffix(const QString &suffix) const;

    QString m_appDescription;
    QString m_iconName;
    QString m_appStoreId;
    QString m_urlScheme;
    QString m_macAppStoreId;
    QString m_macBundleId;
    QString m_iOSBundleIdentifier;
};

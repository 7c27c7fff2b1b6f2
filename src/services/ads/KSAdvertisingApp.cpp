/*
 * Holds the text values of one promoted app and derives its icon file and addresses from them.
 * Property keys tie the getters and setters to the names in the class info, and the setters pass
 * their key to changeValue(). Icon paths are built in iconPathWithSuffix(), which refuses unfit
 * names, so image() and iconUrl() share one check. The screen factor comes from a provider shared
 * by the whole process, or from the primary screen while none is set.
 */
#include "services/ads/KSAdvertisingApp.h"

#include "foundation/core/KSFunctions.h"
#include "foundation/system/KSPaths.h"
#include "model/tree/KSTreeItemClassRegistry.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>

using namespace Qt::StringLiterals;

namespace {

// An empty function means that no provider is set and the screen is asked.
std::function<qreal()> &scaleFactorProvider()
{
    static std::function<qreal()> provider;
    return provider;
}

qreal screenScaleFactor()
{
    if (scaleFactorProvider())
        return scaleFactorProvider()();
    // There is no primary screen without a display; factor 1 then picks the plain icon.
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->devicePixelRatio() : 1.0;
}

// The getter's name becomes both the function and the key's name: iconName gives iconNameKey()
// with the key "iconName". Renaming a getter therefore renames its key as well.
#define KS_APP_KEY(getter, setter)                                                                               \
    const KSTreeItemPropertyKey &getter##Key()                                                                   \
    {                                                                                                            \
        static const auto key = KSTreeItemPropertyKey::make<KSAdvertisingApp, QString, &KSAdvertisingApp::getter, \
                                                            &KSAdvertisingApp::setter>(QStringLiteral(#getter)); \
        return key;                                                                                              \
    }

KS_APP_KEY(appDescription, setAppDescription)
KS_APP_KEY(iconName, setIconName)
KS_APP_KEY(appStoreId, setAppStoreId)
KS_APP_KEY(urlScheme, setUrlScheme)
KS_APP_KEY(macAppStoreId, setMacAppStoreId)
KS_APP_KEY(macBundleId, setMacBundleId)
KS_APP_KEY(iOSBundleIdentifier, setIOSBundleIdentifier)

#undef KS_APP_KEY

}  // namespace

const KSTreeItemClassInfo &KSAdvertisingApp::staticClassInfo()
{
    static const auto info = KSTreeItemClassInfo::forClass<KSAdvertisingApp, KSTreeItemWithTitle>(
        u"KSAdvertisingApp"_s, {&appDescriptionKey(), &iconNameKey(), &appStoreIdKey(), &urlSchemeKey(),
                                &macAppStoreIdKey(), &macBundleIdKey(), &iOSBundleIdentifierKey()});
    return info;
}

void KSAdvertisingApp::registerClass()
{
    KSTreeItemClassRegistry::instance().registerClass(staticClassInfo());
}

void KSAdvertisingApp::setAppDescription(const QString &value)
{
    changeValue(appDescriptionKey(), m_appDescription, value);
}

void KSAdvertisingApp::setIconName(const QString &value)
{
    changeValue(iconNameKey(), m_iconName, value);
}

void KSAdvertisingApp::setAppStoreId(const QString &value)
{
    changeValue(appStoreIdKey(), m_appStoreId, value);
}

void KSAdvertisingApp::setUrlScheme(const QString &value)
{
    changeValue(urlSchemeKey(), m_urlScheme, value);
}

void KSAdvertisingApp::setMacAppStoreId(const QString &value)
{
    changeValue(macAppStoreIdKey(), m_macAppStoreId, value);
}

void KSAdvertisingApp::setMacBundleId(const QString &value)
{
    changeValue(macBundleIdKey(), m_macBundleId, value);
}

void KSAdvertisingApp::setIOSBundleIdentifier(const QString &value)
{
    changeValue(iOSBundleIdentifierKey(), m_iOSBundleIdentifier, value);
}

QString KSAdvertisingApp::pathToImages()
{
    return KSPaths::cachesPath() + u"/AdvertisingPackage/Banners"_s;
}

// Refuses a ".." anywhere, so "my..icon" fails as well as "../icon"; a leading dot, either slash
// and a NUL character fail too.
bool KSAdvertisingApp::isPlainPathComponent(const QString &name)
{
    return !name.isEmpty() && !name.startsWith(u'.') && !name.contains(u'/') && !name.contains(u'\\')
        && !name.contains(u".."_s) && !name.contains(QChar(0));
}

QString KSAdvertisingApp::iconPathWithSuffix(const QString &suffix) const
{
    if (!isPlainPathComponent(m_iconName))
        return {};
    return pathToImages() + u'/' + m_iconName + u'/' + m_iconName + suffix + u".png"_s;
}

QImage KSAdvertisingApp::image() const
{
    // Factors such as 1.25 and 2 both take the "@2x" file; there is no fallback to the plain one
    // when it is missing.
    const QString path = iconPathWithSuffix(screenScaleFactor() == 1.0 ? QString() : u"@2x"_s);
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return {};
    return QImage(path);
}

// Unlike image(), this does not look whether the file exists.
QUrl KSAdvertisingApp::iconUrl() const
{
    const QString path = iconPathWithSuffix(QString());
    return path.isEmpty() ? QUrl() : QUrl::fromLocalFile(path);
}

// Built from macAppStoreId, not from appStoreId.
QUrl KSAdvertisingApp::appStoreUrl() const
{
    return appStorePageURLForID(m_macAppStoreId);
}

QUrl KSAdvertisingApp::appOpenUrl() const
{
    return QUrl(m_urlScheme + u"://foo"_s);
}

// An empty function brings back the screen's own factor.
void KSAdvertisingApp::setScaleFactorProvider(std::function<qreal()> provider)
{
    scaleFactorProvider() = std::move(provider);
}

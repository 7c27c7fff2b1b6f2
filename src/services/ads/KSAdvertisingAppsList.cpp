/*
 * Keeps the list of promoted apps, reads it from the unpacked package and replaces that package
 * when the server offers a higher version. start() either reads the package and asks for the
 * version, or unpacks the built-in one. A higher version leads from versionDidArrive() to
 * packageDidArrive(), then through runInPool() to installPackage(), and back on the main thread
 * the list file is read again and observers are told. Requests and pool work share the
 * m_pendingWork counter, which must be lowered once for every raise. Work on the pool touches
 * files, not the list.
 */
#include "services/ads/KSAdvertisingAppsList.h"

#include "foundation/system/KSDataLimits.h"
#include "foundation/system/KSLog.h"
#include "foundation/system/KSPaths.h"
#include "foundation/system/Reachability.h"
#include "model/tree/KSTreeItemClassRegistry.h"
#include "model/xml/KSPropertyList.h"
#include "platform/KSNotificationCenter.h"
#include "platform/KSUserDefaults.h"
#include "services/KSServiceSettings.h"
#include "services/ads/KSAdvertisingApp.h"
#include "services/ads/KSZipExtractor.h"
#include "services/analytics/KSAnalytics.h"

#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QThreadPool>

using namespace Qt::StringLiterals;

// The resources are compiled into a static library: naming their initialiser keeps them in every
// program that uses the list.
static void initialiseAdvertisingResources()
{
    // Must stay outside the namespace below: the macro declares the initialiser in the scope where
    // it is used, and inside a namespace the linker would look for a function that does not exist.
    Q_INIT_RESOURCE(AdvertisingPackage);
}

namespace {

const QString kLastUpdateKey = u"LAST_ADV_UPDATE"_s;
// Must equal the class name given in KSAdvertisingApp::staticClassInfo(); otherwise
// listDictionaryFromData() would drop the apps.
const QString kAppClassName = u"KSAdvertisingApp"_s;
// A list file is small; anything larger is no list of ours.
constexpr qint64 kMaximumListFileSize = 4 * 1024 * 1024;

const KSTreeItemPropertyKey &versionKey()
{
    static const auto key = KSTreeItemPropertyKey::make<KSAdvertisingAppsList, quint64, &KSAdvertisingAppsList::version,
                                                        &KSAdvertisingAppsList::setVersion>(u"version"_s);
    return key;
}

// The size is tested before reading, so an oversized file is not loaded into memory. Missing,
// unreadable and oversized files give the same empty answer as an empty file.
QByteArray readSmallFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaximumListFileSize)
        return {};
    return file.readAll();
}

// Both tests are needed: a transfer can break off after a 200 header, and a reply without any HTTP
// status reads as 0, which is outside 200 to 299.
bool isSuccess(QNetworkReply *reply)
{
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    return reply->error() == QNetworkReply::NoError && status >= 200 && status < 300;
}

// With three apps, position 0 is exchanged with one of 0 to 2 and position 1 with one of 1 to 2;
// the last has no partner left, so the loop stops before it. The condition i + 1 < size also
// covers an empty list.
void defaultShuffle(QList<std::shared_ptr<KSAdvertisingApp>> &apps)
{
    // Position i is exchanged with a uniformly drawn position from i to the end.
    for (qsizetype i = 0; i + 1 < apps.size(); ++i)
        apps.swapItemsAt(i, i + qsizetype(QRandomGenerator::global()->bounded(quint64(apps.size() - i))));
}

}  // namespace

const KSTreeItemClassInfo &KSAdvertisingAppsList::staticClassInfo()
{
    static const auto info =
        KSTreeItemClassInfo::forClass<KSAdvertisingAppsList, KSTreeItem>(u"KSAdvertisingAppsList"_s, {&versionKey()});
    return info;
}

void KSAdvertisingAppsList::registerClasses()
{
    // The static's initialiser runs once, so repeated calls from createWithEnvironment() register
    // nothing twice.
    static const bool registered = [] {
        KSTreeItemClassRegistry::instance().registerClass(staticClassInfo());
        KSAdvertisingApp::registerClass();
        KSTreeItemDictionaryForm::setSaveSearchPathDirectory(staticClassInfo(),
                                                             KSTreeItemDictionaryForm::KSSaveSearchPathCaches);
        return true;
    }();
    Q_UNUSED(registered)
}

// Defined here because the header only forward-declares QNetworkAccessManager, which its
// unique_ptr must see complete to delete. Members go in reverse order of declaration: m_receiver
// first, which cuts the reply callbacks that capture this, then m_network with its replies. Keep
// m_receiver declared after m_network.
KSAdvertisingAppsList::~KSAdvertisingAppsList() = default;

KSAdvertisingAppsList &KSAdvertisingAppsList::instance()
{
    // start() runs inside the static's initialiser, so nothing it does directly may call
    // instance() again. The update notification keeps to this, as it is posted from callbacks that
    // run later from the event loop.
    static const std::shared_ptr<KSAdvertisingAppsList> shared = [] {
        auto list = createWithEnvironment(Environment());
        list->start();
        return list;
    }();
    return *shared;
}

std::shared_ptr<KSAdvertisingAppsList> KSAdvertisingAppsList::createWithEnvironment(const Environment &environment)
{
    // List files name their classes, so these must be registered before a file is read. The
    // environment is stored after create() and is therefore in place for start().
    registerClasses();
    auto list = create<KSAdvertisingAppsList>();
    list->m_environment = environment;
    return list;
}

void KSAdvertisingAppsList::init()
{
    KSTreeItem::init();
    setIsGroup(true);
    m_receiver = std::make_unique<QObject>();
}

void KSAdvertisingAppsList::setVersion(quint64 version)
{
    changeValue(versionKey(), m_version, version);
}

// Invalid while no date is stored; versionDidArrive() relies on that to recognise the first
// answer.
QDateTime KSAdvertisingAppsList::lastUpdateDate() const
{
    return KSUserDefaults::standardUserDefaults().objectForKey(kLastUpdateKey).toDateTime();
}

void KSAdvertisingAppsList::setLastUpdateDate(const QDateTime &date)
{
    KSUserDefaults &defaults = KSUserDefaults::standardUserDefaults();
    defaults.setObject(date, kLastUpdateKey);
    defaults.synchronize();
}

std::shared_ptr<KSAdvertisingApp> KSAdvertisingAppsList::appAtIndex(qsizetype index) const
{
    return index >= 0 && index < m_appsArrayToShow.size() ? m_appsArrayToShow.at(index) : nullptr;
}

// --- Paths and settings ---

QString KSAdvertisingAppsList::packagePath()
{
    return KSPaths::cachesPath() + u"/AdvertisingPackage"_s;
}

QString KSAdvertisingAppsList::listFilePath()
{
    return packagePath() + u"/AdvertisingAppsList.plist"_s;
}

// KSAdvertisingApp spells out the "AdvertisingPackage" folder itself, so a change to packagePath()
// must be made there too.
QString KSAdvertisingAppsList::pathToImages()
{
    return KSAdvertisingApp::pathToImages();
}

QString KSAdvertisingAppsList::serverPackagePath()
{
    return KSPaths::cachesPath() + u"/server.zip"_s;
}

QUrl KSAdvertisingAppsList::serverAddress()
{
    // Strict parsing makes a malformed setting an invalid address instead of correcting it.
    const QUrl address(KSServiceSettings::value(KSServiceSettings::kPromotedAppsAddressKey), QUrl::StrictMode);
    return KSServiceSettings::isAcceptedServiceAddress(address) ? address : QUrl();
}

// --- Configuration ---

std::optional<QVariantMap> KSAdvertisingAppsList::listDictionaryFromData(const QByteArray &data)
{
    const std::optional<QVariant> value = KSPropertyList::propertyListWithData(data);
    if (!value || value->typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    QVariantMap dictionary = value->toMap();
    QVariantList apps;
    const QVariantList children = dictionary.value(u"children"_s).toList();
    for (const QVariant &child : children) {
        // An entry that is no map becomes an empty map here and is dropped by the type test below,
        // while the entries after it are still read.
        QVariantMap app = child.toMap();
        if (child.typeId() != QMetaType::QVariantMap || app.value(u"className"_s).toString() != kAppClassName) {
            KSLog::log(u"WARNING::The promoted-apps list holds an entry that is no app; it is left out"_s);
            continue;
        }
        // The class test looks at this level alone, so nested entries are removed rather than
        // checked.
        app.insert(u"children"_s, QVariantList());
        apps.append(app);
    }
    dictionary.insert(u"children"_s, apps);
    return dictionary;
}

void KSAdvertisingAppsList::configureFromListFile()
{
    std::optional<QVariantMap> dictionary = listDictionaryFromData(readSmallFile(listFilePath()));
    if (!dictionary)
        KSLog::log(u"WARNING::No readable promoted-apps list; no apps are shown"_s);
    // Runs without a dictionary too, which leaves a list with no apps instead of the previous
    // ones.
    KSTreeItemDictionaryForm::configureWithDictionary(*this, dictionary);
    setIsGroup(true);
}

// configureFromListFile() does not rebuild the array itself; it depends on this hook.
void KSAdvertisingAppsList::treeItemDidConfigure()
{
    configureAppsArrayToShow();
}

// Starts from an empty array, so reading a package again adds no duplicates. The order is drawn
// anew each time, so an index for appAtIndex() holds only until the next call. Shuffling changes
// this array, not the order of the tree's children.
void KSAdvertisingAppsList::configureAppsArrayToShow()
{
    m_appsArrayToShow.clear();
    for (const KSTreeItemPtr &child : fastEnumerator()) {
        auto app = std::dynamic_pointer_cast<KSAdvertisingApp>(child);
        if (app && !app->isApplicationInstalled())
            m_appsArrayToShow.append(app);
    }
    if (m_environment.shuffle)
        m_environment.shuffle(m_appsArrayToShow);
    else
        defaultShuffle(m_appsArrayToShow);
}

// --- Start, packages and the server ---

void KSAdvertisingAppsList::start()
{
    // A package already on disk is read before start() returns, so its apps are there at once; a
    // first unpacking delivers them later, with the notification.
    if (QFileInfo::exists(listFilePath())) {
        configureFromListFile();
        loadFromServer();
    } else {
        unpackResourcePackage();
    }
}

// Call this on the main thread, since it raises the counter without a lock. The work must not
// touch the list; whatever concerns the list belongs in done. The list must be owned by a
// shared_ptr, because weak_from_this() yields nothing otherwise and done would not run.
void KSAdvertisingAppsList::runInPool(std::function<bool()> work,
                                      std::function<void(KSAdvertisingAppsList &, bool)> done)
{
    ++m_pendingWork;
    // A weak pointer lets the list be destroyed while work is still running.
    const std::weak_ptr<KSTreeItem> weakList = weak_from_this();
    QPointer<QObject> receiver = m_receiver.get();
    QThreadPool::globalInstance()->start([work = std::move(work), done = std::move(done), weakList, receiver] {
        const bool result = work();
        if (!receiver)
            return;
        // Queued to the receiver's thread, so the counter and done stay on the main thread. The
        // locked pointer keeps the list alive until done returns.
        QMetaObject::invokeMethod(
            receiver,
            [done, weakList, result] {
                if (auto list = std::static_pointer_cast<KSAdvertisingAppsList>(weakList.lock())) {
                    // Lowered before done, so observers notified from there no longer find this
                    // work counted in isBusy().
                    --list->m_pendingWork;
                    done(*list, result);
                }
            },
            Qt::QueuedConnection);
    });
}

void KSAdvertisingAppsList::unpackResourcePackage()
{
    initialiseAdvertisingResources();
    runInPool(
        [] {
            // The package leaves the program's resources as a file next to the folder it unpacks to.
            QDir().mkpath(KSPaths::cachesPath());
            // The folder is deleted when the lambda returns, which is after installPackage() has
            // finished with the zip.
            QTemporaryDir folder(KSPaths::cachesPath() + u"/AdvertisingPackage.resource-XXXXXX"_s);
            const QString zip = folder.filePath(u"AdvertisingPackage.zip"_s);
            return folder.isValid() && QFile::copy(u":/advertising/AdvertisingPackage.zip"_s, zip) && installPackage(zip);
        },
        [](KSAdvertisingAppsList &list, bool) {
            // The result is ignored on purpose: after a failed unpacking the list is configured as
            // empty and observers are still told.
            list.configureFromListFile();
            KSNotificationCenter::defaultCenter().postNotification(
                QString::fromLatin1(kAdvertisingAppsListDidUpdateNotification));
        });
}

bool KSAdvertisingAppsList::installPackage(const QString &zipPath)
{
    const QString caches = KSPaths::cachesPath();
    // Staging lies in the caches folder so that the renames below stay on one file system; a
    // folder cannot simply be renamed across two.
    QTemporaryDir staging(caches + u"/AdvertisingPackage.staging-XXXXXX"_s);
    if (!staging.isValid()) {
        KSLog::log(u"ERROR::No staging folder for the promoted-apps package"_s);
        return false;
    }
    const KSZipExtractor::Result unpacked = KSZipExtractor::extractArchive(zipPath, staging.path());
    const QString stagedPackage = staging.filePath(u"AdvertisingPackage"_s);
    if (!unpacked.ok) {
        KSLog::log(u"WARNING::The promoted-apps package is not taken: %1"_s.arg(unpacked.error));
        return false;
    }
    // Checked before the package in use is touched, so a refused package leaves it as it was.
    if (!listDictionaryFromData(readSmallFile(stagedPackage + u"/AdvertisingAppsList.plist"_s))) {
        KSLog::log(u"WARNING::The promoted-apps package has no readable list; it is not taken"_s);
        return false;
    }
    // The package in use moves aside, the new one takes its name, then the old one goes.
    const QString inUse = packagePath();
    const QString aside = staging.filePath(u"previous"_s);
    const bool hadPackage = QFileInfo::exists(inUse);
    // The old folder has to move first, because a rename does not replace an existing folder that
    // has content.
    if (hadPackage && !QDir().rename(inUse, aside)) {
        KSLog::log(u"ERROR::The promoted-apps package in use cannot be replaced"_s);
        return false;
    }
    if (!QDir().rename(stagedPackage, inUse)) {
        // The old package must get its name back before the return, as the staging folder that now
        // holds it is deleted then.
        if (hadPackage)
            QDir().rename(aside, inUse);
        KSLog::log(u"ERROR::The new promoted-apps package cannot be put in place"_s);
        return false;
    }
    return true;  // the staging folder goes with the previous package in it
}

// Reads at most the first 64 bytes. " 12\n" and "12-beta" give 12; "-3", "beta" and a number too
// large for 64 bits give 0, which counts as no newer version.
quint64 KSAdvertisingAppsList::versionFromAnswer(const QByteArray &body)
{
    static const QRegularExpression leadingInteger(u"^\\s*([+-]?\\d+)"_s);
    const QRegularExpressionMatch match = leadingInteger.match(QString::fromUtf8(body.left(64)));
    if (!match.hasMatch())
        return 0;
    bool ok = false;
    const qint64 number = match.captured(1).toLongLong(&ok);
    return ok && number > 0 ? quint64(number) : 0;
}

// Raises m_pendingWork, so the handler of the reply's finished signal must lower it. Callers make
// sure beforehand that serverAddress() is valid.
QNetworkReply *KSAdvertisingAppsList::get(const QString &path)
{
    if (!m_network)
        m_network = std::make_unique<QNetworkAccessManager>();
    QUrl url = serverAddress();
    // One trailing slash is cut so that none doubles: "/x/" and "/x" both give
    // "/x/ads/mac/version".
    url.setPath(url.path().chopped(url.path().endsWith(u'/') ? 1 : 0) + path);
    QNetworkRequest request(url);
    // A cached version answer would hide a newer package, so the cache is neither read nor filled.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setTransferTimeout(m_environment.transferTimeoutMs);
    ++m_pendingWork;
    QNetworkReply *reply = m_network->get(request);
    KSDataLimits::limitReply(reply);
    return reply;
}

void KSAdvertisingAppsList::loadFromServer()
{
    if (!Reachability::internetAvailable() || !serverAddress().isValid())
        return;
    QNetworkReply *reply = get(u"/ads/mac/version"_s);
    // With m_receiver as context the connection ends with the list, so the captured this is not
    // used after it is gone.
    QObject::connect(reply, &QNetworkReply::finished, m_receiver.get(), [this, reply] { versionDidArrive(reply); });
}

void KSAdvertisingAppsList::versionDidArrive(QNetworkReply *reply)
{
    reply->deleteLater();
    --m_pendingWork;
    const quint64 serverVersion = isSuccess(reply) ? versionFromAnswer(reply->readAll()) : 0;
    // At version 5, the answers 4 and 5 stop here and 6 fetches the package. A failed request
    // counts as 0 and stops too, since an unsigned version is at least 0.
    if (serverVersion <= m_version) {
        if (!lastUpdateDate().isValid())
            setLastUpdateDate(QDateTime::currentDateTimeUtc());
        return;
    }
    // Stored before the package is requested, so the date tells when a higher version was seen,
    // not when it was installed.
    setLastUpdateDate(QDateTime::currentDateTimeUtc());
    QNetworkReply *package = get(u"/ads/mac/package"_s);
    QObject::connect(package, &QNetworkReply::finished, m_receiver.get(), [this, package] { packageDidArrive(package); });
}

void KSAdvertisingAppsList::packageDidArrive(QNetworkReply *reply)
{
    reply->deleteLater();
    --m_pendingWork;
    const QString serverZip = serverPackagePath();
    const QByteArray data = isSuccess(reply) ? reply->readAll() : QByteArray();
    // A failed request and an empty body are treated alike; a leftover zip is removed as well.
    if (data.isEmpty()) {
        KSLog::log(u"WARNING::The promoted-apps package did not arrive; the package in use stays"_s);
        QFile::remove(serverZip);
        return;
    }
    QDir().mkpath(KSPaths::cachesPath());
    // QSaveFile puts the file under its final name only on commit(), so a failed write leaves no
    // partial zip there.
    QSaveFile file(serverZip);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit()) {
        KSLog::log(u"ERROR::The promoted-apps package cannot be written to the caches folder"_s);
        QFile::remove(serverZip);
        return;
    }
    runInPool(
        [serverZip] {
            const bool installed = installPackage(serverZip);
            QFile::remove(serverZip);
            return installed;
        },
        [](KSAdvertisingAppsList &list, bool installed) {
            // The list in memory still matches the package in use, so nothing is read again and no
            // one is told.
            if (!installed)
                return;
            list.configureFromListFile();
            KSNotificationCenter::defaultCenter().postNotification(
                QString::fromLatin1(kAdvertisingAppsListDidUpdateNotification));
            // Sent after the list file was read, so the version reported is the one the new
            // package states, not the server's answer.
            KSAnalytics::instance().sendEvent(
                u"banners"_s, u"updated"_s, u"to version: %1"_s.arg(list.version()));
        });
}

#include "foundation/design/KSImageStore.h"

#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

// The resources are compiled into the foundation library, a static archive; naming their
// initialiser here makes the linker keep them in every program that shows an image.
static void initialiseImageResources()
{
    Q_INIT_RESOURCE(LintavoImages);
}

namespace {

QString pathOf(const QString &name)
{
    return QStringLiteral(":/images/%1.svg").arg(name);
}

QPixmap render(const QString &path)
{
    QSvgRenderer renderer(path);
    if (!renderer.isValid())
        return {};
    const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    QPixmap pixmap(renderer.defaultSize() * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    renderer.render(&painter, QRectF(QPointF(0, 0), renderer.defaultSize()));
    return pixmap;
}

}  // namespace

QPixmap KSImageStore::image(const QString &name)
{
    if (name.isEmpty() || !hasImage(name))
        return {};
    static QHash<QString, QPixmap> cache;
    auto it = cache.find(name);
    if (it == cache.end())
        it = cache.insert(name, render(pathOf(name)));
    return *it;
}

bool KSImageStore::hasImage(const QString &name)
{
    static const bool initialised = (initialiseImageResources(), true);
    Q_UNUSED(initialised);
    return !name.isEmpty() && QFile::exists(pathOf(name));
}

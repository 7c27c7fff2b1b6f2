// Zip archives for the promoted-apps tests, written with minizip: each entry with its raw name
// bytes, its data, the UTF-8 name flag and, for a symbolic link, the link's mode.
#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QFile>
#include <QList>
#include <QTemporaryDir>

#include <minizip/zip.h>

#include <sys/stat.h>

struct ZipEntry
{
    // Handed to minizip as a C string, so the name ends at the first zero byte. The bytes go in
    // unconverted, which lets a test use any encoding.
    QByteArray name;
    QByteArray data;
    bool utf8Name = false;
    bool symbolicLink = false;
};

// minizip is given a path here, so the archive is made in a temporary folder and read back; the
// folder is deleted on return, when the bytes are already in memory.
inline QByteArray makeZip(const QList<ZipEntry> &entries)
{
    QTemporaryDir folder;
    const QByteArray path = QFile::encodeName(folder.filePath(QStringLiteral("made.zip")));
    zipFile zip = zipOpen64(path.constData(), APPEND_STATUS_CREATE);
    for (const ZipEntry &entry : entries) {
        zip_fileinfo info{};
        const unsigned mode = entry.symbolicLink ? (S_IFLNK | 0777) : (S_IFREG | 0644);
        // The Unix mode belongs in the upper 16 bits of the external attributes; its file type
        // bits are what mark an entry as a link.
        info.external_fa = uLong(mode) << 16;
        // Negative window bits give raw deflate data without a zlib header, as zip requires. The 3
        // in the high byte of "version made by" names Unix as the host, so that readers take the
        // attributes as a Unix mode. Bit 11 of the flags declares the name to be UTF-8.
        zipOpenNewFileInZip4_64(zip, entry.name.constData(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0,
                                (3 << 8) | 20, entry.utf8Name ? (1 << 11) : 0, 0);
        zipWriteInFileInZip(zip, entry.data.constData(), unsigned(entry.data.size()));
        zipCloseFileInZip(zip);
    }
    // This writes the central directory, so the file can be read only afterwards.
    zipClose(zip, nullptr);
    QFile file(folder.filePath(QStringLiteral("made.zip")));
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// The list file of a package: version and apps (title, icon name, store identifier).
struct ListedApp
{
    QString title;
    QString iconName;
    QString macAppStoreId;
    QString className = QStringLiteral("KSAdvertisingApp");
};

// Identifiers count from one in list order: APP-1, APP-2 and so on.
inline QByteArray listFile(quint64 version, const QList<ListedApp> &apps)
{
    QByteArray children;
    int n = 0;
    for (const ListedApp &app : apps) {
        // The last three values go in with one arg() call, so a title that contains "%4" is not
        // taken for a place marker. %3 occurs twice and fills both title and description.
        children += QStringLiteral("<dict><key>className</key><string>%1</string><key>id</key><string>APP-%2</string>"
                                   "<key>title</key><string>%3</string><key>appDescription</key><string>About %3</string>"
                                   "<key>iconName</key><string>%4</string><key>macAppStoreId</key><string>%5</string>"
                                   "<key>children</key><array/></dict>")
                        .arg(app.className)
                        .arg(++n)
                        .arg(app.title.toHtmlEscaped(), app.iconName.toHtmlEscaped(), app.macAppStoreId.toHtmlEscaped())
                        .toUtf8();
    }
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
           "<key>className</key><string>KSAdvertisingAppsList</string><key>id</key><string>KSAdvertisingAppsListID</string>"
           "<key>isGroup</key><true/><key>version</key><integer>"
        + QByteArray::number(version) + "</integer><key>children</key><array>" + children + "</array></dict></plist>\n";
}

// A PNG of side × side pixels in the colour.
inline QByteArray pngBytes(int side, QRgb colour = 0xFF3366CC)
{
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(colour);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    // The format has to be named, since a buffer has no file suffix to tell it.
    image.save(&buffer, "PNG");
    return buffer.data();
}

// The list comes first, then two icons for each app, the @2x one with twice the side. Two apps
// therefore give five entries.
inline QByteArray packageZip(quint64 version, const QList<ListedApp> &apps)
{
    QList<ZipEntry> entries{{"AdvertisingPackage/AdvertisingAppsList.plist", listFile(version, apps)}};
    for (const ListedApp &app : apps) {
        const QByteArray icon = app.iconName.toUtf8();
        entries.append(ZipEntry{"AdvertisingPackage/Banners/" + icon + "/" + icon + ".png", pngBytes(8)});
        entries.append(ZipEntry{"AdvertisingPackage/Banners/" + icon + "/" + icon + "@2x.png", pngBytes(16)});
    }
    return makeZip(entries);
}

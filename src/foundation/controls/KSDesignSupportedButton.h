// An image button that loads its image and its pressed image in the variant of the current
// design style, with a "_white" variant while highlighted.
#pragma once

#include "foundation/design/KSDesignStyleSupportedProtocol.h"

#include <QAbstractButton>
#include <QPixmap>

#include <optional>

class KSDesignSupportedButton;

// Lets an owner choose image names itself in place of the "_dark" rule.
class KSDesignSupportedButtonDataSource
{
public:
    virtual ~KSDesignSupportedButtonDataSource() = default;
    // The image name to load for `name` (already through the highlight rule); a null name gives
    // the button no image. No answer (the default) leaves the choice to the "_dark" rule.
    virtual std::optional<QString> buttonImageName(KSDesignSupportedButton *button,
                                                                                         const QString &name,
                                                                                         KSDesignStyle style);
};

class KSDesignSupportedButton : public QAbstractButton, public KSDesignStyleSupportedProtocol
{
    Q_OBJECT
public:
    explicit KSDesignSupportedButton(QWidget *parent = nullptr);

    // Highlighted: the name with "_white" at its end (added unless there). Otherwise every
    // "_white" goes from a name that ends with it.
    static QString stateImageName(const QString &name, bool highlighted);

    QString imageName() const { return m_imageName; }
    void setImageName(const QString &name);
    QString alternativeImageName() const { return m_alternativeImageName; }
    void setAlternativeImageName(const QString &name);
    bool highlighted() const { return m_highlighted; }
    void setHighlighted(bool highlighted);
    KSDesignSupportedButtonDataSource *dataSource() const { return m_dataSource; }
    void setDataSource(KSDesignSupportedButtonDataSource *dataSource) { m_dataSource = dataSource; }

    // The image shown normally and the one shown while pressed or checked.
    QPixmap image() const { return m_image; }
    QPixmap alternateImage() const { return m_alternateImage; }

    void applyDesignStyle(KSDesignStyle style) override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void updateImage();
    void updateAlternateImage();
    QString styledImageName(const QString &name, KSDesignStyle style);
    QPixmap loadImage(const QString &baseName);

    QString m_imageName;
    QString m_alternativeImageName;
    bool m_highlighted = false;
    KSDesignSupportedButtonDataSource *m_dataSource = nullptr;  // Not owned.
    QPixmap m_image;
    QPixmap m_alternateImage;
};

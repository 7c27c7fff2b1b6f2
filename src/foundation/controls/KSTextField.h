// A rounded text field with a light-grey placeholder, as on the account screens. Its text sits 5
// pixels in from each side and vertically centred (the rule of textRectForBounds); it is centred
// across unless the owner sets another horizontal alignment.
#pragma once

#include <QLineEdit>

class KSTextFieldDelegate;

class KSTextField : public QLineEdit
{
    Q_OBJECT
public:
    explicit KSTextField(QWidget *parent = nullptr);

    // Where the text goes within `bounds` for a line `naturalHeight` high: 5 in from each side,
    // (height - natural height) / 2 + 1 down, in whole pixels.
    static QRectF textRectForBounds(const QRectF &bounds, qreal naturalHeight);

    double fontSize() const { return m_fontSize; }
    // Also gives the placeholder the new size.
    void setFontSize(double size);

    // A null placeholder leaves the current one in place.
    void setPlaceholderString(const QString &placeholder);
    QString placeholderString() const;

    // White when editable, clear otherwise.
    void setEditable(bool editable);

    KSTextFieldDelegate *delegate() const { return m_delegate; }
    void setDelegate(KSTextFieldDelegate *delegate) { m_delegate = delegate; }  // Not owned.

protected:
    // The text's place within the bounds; the secure field rounds differently.
    virtual QRectF textRect(const QRectF &bounds, qreal naturalHeight) const;

    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void configureWithSettings();
    void updateTextMargins();

    KSTextFieldDelegate *m_delegate = nullptr;  // Not owned.
    bool m_editingBegun = false;
    double m_fontSize = 14;
    QColor m_backgroundColor = Qt::white;
};

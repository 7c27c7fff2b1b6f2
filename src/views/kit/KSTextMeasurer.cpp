#include "KSTextMeasurer.h"

#include "foundation/core/KSFunctions.h"

namespace {

class FontMeasurer : public KSTextMeasurer
{
public:
    qreal textHeightForWidth(const QString &text, const QFont &font, qreal width) const override
    {
        return ::textHeightForWidth(text, font, float(width));
    }
};

}  // namespace

const KSTextMeasurer &KSTextMeasurer::fontMeasurer()
{
    static const FontMeasurer s_measurer;
    return s_measurer;
}

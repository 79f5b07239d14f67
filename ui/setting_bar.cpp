#include "setting_bar.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleOptionSlider>

namespace {

// The application style, but with a scroll bar thumb as long as the bar is thick. The common
// styles size the thumb by the page step and make it at least their own least length, which on
// a short bar leaves no trough to click beside it.
class SquareThumbStyle final : public QProxyStyle {
  public:
    explicit SquareThumbStyle(const QString& baseStyleName) : QProxyStyle(baseStyleName) {}

    int pixelMetric(PixelMetric metric, const QStyleOption* option,
                    const QWidget* widget) const override {
        const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
        if (metric == PM_ScrollBarSliderMin && bar != nullptr) {
            return bar->orientation == Qt::Horizontal ? bar->rect.height() : bar->rect.width();
        }
        return QProxyStyle::pixelMetric(metric, option, widget);
    }

    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl part,
                         const QWidget* widget) const override {
        if (control == CC_ScrollBar) {
            if (const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option)) {
                // Without a page step the base style falls back to the least thumb length,
                // which pixelMetric makes the bar's thickness.
                QStyleOptionSlider fixedThumb(*bar);
                fixedThumb.pageStep = 0;
                return QProxyStyle::subControlRect(control, &fixedThumb, part, widget);
            }
        }
        return QProxyStyle::subControlRect(control, option, part, widget);
    }
};

// One style serves every bar of the application, and goes with it.
QStyle* squareThumbStyle() {
    static QPointer<SquareThumbStyle> shared;
    if (shared.isNull()) {
        shared = new SquareThumbStyle(QApplication::style()->name());
        shared->setParent(QCoreApplication::instance());
    }
    return shared;
}

} // namespace

SettingBar::SettingBar(QWidget* parent) : QScrollBar(parent) {
    setStyle(squareThumbStyle());
}

void SettingBar::keyPressEvent(QKeyEvent* event) {
    static constexpr struct {
        Qt::Key key;
        SliderAction action;
    } kMoves[] = {
        {Qt::Key_Up, SliderSingleStepSub},   {Qt::Key_Left, SliderSingleStepSub},
        {Qt::Key_Down, SliderSingleStepAdd}, {Qt::Key_Right, SliderSingleStepAdd},
        {Qt::Key_PageUp, SliderPageStepSub}, {Qt::Key_PageDown, SliderPageStepAdd},
        {Qt::Key_Home, SliderToMinimum},     {Qt::Key_End, SliderToMaximum},
    };
    for (const auto& move : kMoves) {
        if (event->key() == move.key) {
            triggerAction(move.action);
            event->accept();
            return;
        }
    }
    QScrollBar::keyPressEvent(event);
}

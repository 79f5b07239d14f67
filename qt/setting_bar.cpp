#include "qt/setting_bar.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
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

    // The base style's thumb looks like one more arrow button, and a focused bar looks like any
    // other. The thumb is painted over as a raised block of its own, darker than the buttons, and
    // in the selection colour while the bar has the keyboard focus, so that a keyboard user sees
    // which setting the keys move.
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                            QPainter* painter, const QWidget* widget) const override {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
        if (control != CC_ScrollBar || bar == nullptr || bar->minimum == bar->maximum) {
            return;
        }
        const QRect thumb = subControlRect(control, option, SC_ScrollBarSlider, widget);
        if (thumb.width() < 3 || thumb.height() < 3) {
            return;
        }
        const bool focused = (bar->state & State_HasFocus) != 0;
        const QPalette& palette = bar->palette;
        painter->save();
        painter->fillRect(thumb, focused ? palette.highlight() : palette.mid());
        // Light on the top and left edges, dark on the bottom and right: raised.
        const QRect edge = thumb.adjusted(0, 0, -1, -1);
        painter->setPen(focused ? palette.highlight().color().lighter(150)
                                : palette.light().color());
        painter->drawLine(edge.topLeft(), edge.topRight());
        painter->drawLine(edge.topLeft(), edge.bottomLeft());
        painter->setPen(palette.shadow().color());
        painter->drawLine(edge.bottomLeft(), edge.bottomRight());
        painter->drawLine(edge.topRight(), edge.bottomRight());
        painter->restore();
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

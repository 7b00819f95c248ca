#include "AmbrelKit/window/AmbrelRootView.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QGraphicsOpacityEffect>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "AmbrelKit/model/AmbrelPrototypeModel.h"
#include "AmbrelKit/panel/AmbrelFieldMark.h"
#include "AmbrelKit/panel/AmbrelPanelSurface.h"
#include "AmbrelKit/panel/CapsuleWorkReceiptController.h"
#include "AmbrelKit/panel/ReturnBriefingView.h"
#include "AmbrelKit/panel/SuggestionCardView.h"
#include "AmbrelKit/panel/WorkCapsuleView.h"
#include "AmbrelKit/radar/WorkRadarInput.h"
#include "AmbrelKit/radar/WorkRadarStyle.h"
#include "AmbrelKit/radar/WorkRadarView.h"

namespace ambrel {

namespace {

double clamp01(double x) { return std::clamp(x, 0.0, 1.0); }
double smooth(double x) { return x * x * (3 - 2 * x); }

// The capsule and the suggestion card draw the root's padding themselves
// (their surface shadow lives in it); the other surfaces fill the padded area.
bool includesPadding(const QWidget* view) {
    return qobject_cast<const WorkCapsuleView*>(view) || qobject_cast<const SuggestionCardView*>(view);
}

void setOpacity(QWidget* widget, double opacity) {
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(widget->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(widget);
        widget->setGraphicsEffect(effect);
    }
    effect->setOpacity(opacity);
}

// Clips a morph layer to the morph card's rounded outline (`card` in the root
// view's coordinates), so that a layer laid out at the expanded size never
// draws into the shadow margin or past the corners while the window grows.
// A mask, not a painter's clip: it holds for every child, scroll areas and
// faded rows included, and for the pointer.
void clipToCard(QWidget* widget, const QRectF& card, double radius) {
    QPainterPath outline;
    outline.addRoundedRect(card.translated(-QPointF(widget->pos())), radius, radius);
    const QRegion mask(outline.toFillPolygon().toPolygon());
    if (widget->mask() != mask) widget->setMask(mask);
}

}  // namespace

AmbrelRootView::AmbrelRootView(AmbrelPrototypeModel& model, AmbrelPanelPresentation& presentation,
                               CapsuleWorkReceiptController& receipt, quenby::Scheduler& main, QWidget* parent)
    : QWidget(parent),
      model_(model),
      presentation_(presentation),
      receipt_(receipt),
      main_(main),
      orb_(new AmbrelFieldMark(main, this)) {
    setAttribute(Qt::WA_TranslucentBackground);
    orb_->setAttribute(Qt::WA_TransparentForMouseEvents);
    orb_->setObjectName("persistentHeaderOrb");
    connect(&model_, &AmbrelPrototypeModel::changed, this, &AmbrelRootView::modelChanged);
    connect(&model_, &AmbrelPrototypeModel::visualEventPublished, this, &AmbrelRootView::placeOrb);
    connect(&receipt_, &CapsuleWorkReceiptController::changed, this, &AmbrelRootView::placeOrb);
    connect(&presentation_, &AmbrelPanelPresentation::changed, this, &AmbrelRootView::presentationChanged);
}

AmbrelRootView::~AmbrelRootView() = default;

double AmbrelRootView::capsuleLayerOpacity(double e) { return 1 - smooth(clamp01(e / 0.3)); }

double AmbrelRootView::expandedLayerOpacity(double e) { return smooth(clamp01((e - 0.3) / 0.58)); }

QSizeF AmbrelRootView::expandedLayerSize(const QSizeF& size) {
    return {std::max(size.width() - 2 * padding, 1.0), std::max(size.height() - 2 * padding, 1.0)};
}

AmbrelRootView::Surface AmbrelRootView::shownSurface(Surface surface, const AmbrelPanelState& state,
                                                     bool hasBriefingView) {
    switch (surface) {
        case Surface::suggestion: return state.suggestion ? surface : Surface::capsule;
        case Surface::returnBriefing:
            return hasBriefingView && !state.returnBriefingCards.empty() ? surface : Surface::capsule;
        default: return surface;
    }
}

void AmbrelRootView::setAppearance(const AmbrelPanelAppearance& appearance) {
    const bool coloursChanged = appearance.dark != appearance_.dark || appearance.highContrast != appearance_.highContrast;
    appearance_ = appearance;
    orb_->setReduceMotion(appearance.reduceMotion);
    WorkRadarStyle::setAppearance(appearance);
    bool showsRadar = false;
    for (QWidget* view : {content_.data(), capsuleLayer_.data(), expandedLayer_.data()})
        showsRadar = showsRadar || dynamic_cast<WorkRadarView*>(view);
    // The radar's widgets take their colours when they are built.
    if (coloursChanged && showsRadar) {
        render(renderedSurface_);
        return;
    }
    for (QWidget* view : {content_.data(), capsuleLayer_.data(), expandedLayer_.data()}) {
        if (auto* capsule = qobject_cast<WorkCapsuleView*>(view)) capsule->setAppearance(appearance);
        if (auto* card = qobject_cast<SuggestionCardView*>(view)) card->setAppearance(appearance);
        if (auto* briefing = dynamic_cast<ReturnBriefingView*>(view)) briefing->setAppearance(appearance);
        if (auto* radar = dynamic_cast<WorkRadarView*>(view)) radar->setReduceMotion(appearance.reduceMotion);
    }
    update();
}

void AmbrelRootView::announce(const std::string& caption) {
    for (QWidget* view : {content_.data(), capsuleLayer_.data()}) {
        if (auto* capsule = qobject_cast<WorkCapsuleView*>(view)) return capsule->announce(QString::fromStdString(caption));
    }
}

QWidget* AmbrelRootView::buildSurface(Surface surface) {
    QWidget* view = nullptr;
    switch (shownSurface(surface, model_.state(), static_cast<bool>(returnBriefingFactory_))) {
        case Surface::capsule: view = new WorkCapsuleView(model_, receipt_, main_, this); break;
        case Surface::suggestion:
            view = new SuggestionCardView(model_, main_, contextRestorer_, false, this);
            break;
        case Surface::returnBriefing:
            view = returnBriefingFactory_(model_);
            view->setParent(this);
            break;
        case Surface::workRadar:
            WorkRadarStyle::setAppearance(appearance_);
            view = new WorkRadarView(model_, main_, this);
            break;
    }
    feed(view);
    if (auto* capsule = qobject_cast<WorkCapsuleView*>(view)) capsule->setAppearance(appearance_);
    if (auto* card = qobject_cast<SuggestionCardView*>(view)) card->setAppearance(appearance_);
    if (auto* briefing = dynamic_cast<ReturnBriefingView*>(view)) briefing->setAppearance(appearance_);
    if (auto* radar = dynamic_cast<WorkRadarView*>(view)) radar->setReduceMotion(appearance_.reduceMotion);
    // The persistent orb stands in for the surface's own header orb.
    if (AmbrelFieldMark* own = headerOrbOf(view)) {
        QSizePolicy policy = own->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        own->setSizePolicy(policy);
        own->hide();
    }
    view->show();
    return view;
}

void AmbrelRootView::feed(QWidget* view) {
    if (auto* capsule = qobject_cast<WorkCapsuleView*>(view)) capsule->setState(model_.state());
    if (auto* card = qobject_cast<SuggestionCardView*>(view)) card->setState(model_.state());
    if (auto* radar = dynamic_cast<WorkRadarView*>(view)) radar->setInput(WorkRadarInput::of(model_));
    if (auto* briefing = dynamic_cast<ReturnBriefingView*>(view)) briefing->setState(model_.state());
}

AmbrelFieldMark* AmbrelRootView::headerOrbOf(QWidget* view) const {
    if (!view) return nullptr;
    if (auto* capsule = qobject_cast<WorkCapsuleView*>(view)) return &capsule->orb();
    // The header's orb is the first one a surface builds.
    return view->findChild<AmbrelFieldMark*>();
}

std::optional<QRectF> AmbrelRootView::orbSquareOf(QWidget* view) const {
    AmbrelFieldMark* own = headerOrbOf(view);
    if (!own) return std::nullopt;
    const double size = own->renderedSize() > 0 ? own->renderedSize() : orbArtworkSize;
    const double margin = AmbrelFieldMark::overflowMargin(size);
    const QRectF widget(own->mapTo(this, QPoint(0, 0)), QSizeF(own->size()));
    // Some headers give the orb room for its overflow, others only its square.
    const double side = widget.width() >= size + 2 * margin ? size : std::min(widget.width(), widget.height());
    if (side <= 0) return std::nullopt;
    return QRectF(widget.center().x() - side / 2, widget.center().y() - side / 2, side, side);
}

void AmbrelRootView::clearLayers() {
    for (QWidget* view : {content_.data(), capsuleLayer_.data(), expandedLayer_.data()}) {
        if (!view) continue;
        view->hide();
        view->deleteLater();
    }
    content_ = nullptr;
    capsuleLayer_ = nullptr;
    expandedLayer_ = nullptr;
    expandedLayerSurface_.reset();
}

void AmbrelRootView::render(Surface surface) {
    renderedSurface_ = surface;
    clearLayers();
    const auto& transition = presentation_.capsuleTransition();
    if (transition) {
        capsuleLayer_ = buildSurface(Surface::capsule);
        expandedLayer_ = buildSurface(transition->expandedSurface);
        // The morph draws one card under both layers; theirs would show the
        // wrong size (cut square at the window's edge) in the middle frames.
        for (QWidget* layer : {capsuleLayer_.data(), expandedLayer_.data()})
            AmbrelPanelSurface::setExternallyManaged(*layer, true);
        expandedLayerSurface_ = transition->expandedSurface;
    } else {
        content_ = buildSurface(surface);
    }
    orb_->raise();
    layoutContent();
}

void AmbrelRootView::presentationChanged() {
    const auto& transition = presentation_.capsuleTransition();
    const bool morphing = capsuleLayer_ || expandedLayer_;
    if (static_cast<bool>(transition) != morphing ||
        (transition && expandedLayerSurface_ != transition->expandedSurface)) {
        render(renderedSurface_);
        return;
    }
    layoutContent();
}

void AmbrelRootView::modelChanged() {
    for (QWidget* view : {content_.data(), capsuleLayer_.data(), expandedLayer_.data()}) {
        if (view) feed(view);
    }
    placeOrb();
}

void AmbrelRootView::layoutContent() {
    const QRect padded = rect().adjusted(padding, padding, -padding, -padding);
    auto place = [&](QWidget* view, const QRect& area) {
        view->setGeometry(includesPadding(view) ? area.adjusted(-padding, -padding, padding, padding) : area);
    };
    if (content_) place(content_, padded);
    if (const auto& transition = presentation_.capsuleTransition(); transition && capsuleLayer_ && expandedLayer_) {
        const double e = transition->expansion;
        place(capsuleLayer_, QRect(padded.topLeft(), QSize(WorkCapsuleView::capsuleWidth, WorkCapsuleView::capsuleHeight)));
        place(expandedLayer_, QRect(padded.topLeft(), expandedLayerSize(transition->expandedSize).toSize()));
        // The clip follows the window the controller animates; the expanded
        // layer already has its final size, and the clip reveals it.
        const QRectF card(padded);
        const double radius = AmbrelPanelSurface::transitionCornerRadius(e);
        setOpacity(capsuleLayer_, capsuleLayerOpacity(e));
        setOpacity(expandedLayer_, expandedLayerOpacity(e));
        clipToCard(capsuleLayer_, card, radius);
        clipToCard(expandedLayer_, card, radius);
        capsuleLayer_->setAttribute(Qt::WA_TransparentForMouseEvents, !capsuleLayerTakesPointer(e));
        expandedLayer_->setAttribute(Qt::WA_TransparentForMouseEvents, !expandedLayerTakesPointer(e));
    }
    placeOrb();
    update();
}

bool AmbrelRootView::orbActive() const {
    if (renderedSurface_ != Surface::capsule) return true;
    return model_.state().isRefreshing || !model_.hasRecordedFeedback();
}

void AmbrelRootView::placeOrb() {
    std::optional<QRectF> bounds;
    const auto& transition = presentation_.capsuleTransition();
    const auto capsuleSquare = orbSquareOf(capsuleLayer_);
    const auto expandedSquare = orbSquareOf(expandedLayer_);
    if (transition && capsuleSquare && expandedSquare) {
        bounds = AmbrelPanelMotion::interpolate(*capsuleSquare, *expandedSquare, transition->expansion);
    } else if (transition) {
        bounds = motionLayer() == MotionLayer::capsule ? capsuleSquare : expandedSquare;
    } else {
        bounds = orbSquareOf(content_);
    }
    if (bounds && !bounds->isEmpty()) lastOrbBounds_ = bounds;
    const QRectF b = bounds ? *bounds : lastOrbBounds_.value_or(QRectF(0, 0, orbArtworkSize, orbArtworkSize));
    const std::optional<AmbrelFieldEvent> event = receipt_.event() ? receipt_.event() : model_.state().visualEvent;
    orb_->configure(b.width(), orbActive(), event);
    const double margin = AmbrelFieldMark::overflowMargin(b.width());
    orb_->setGeometry(b.adjusted(-margin, -margin, margin, margin).toAlignedRect());
    orb_->setVisible(bounds || lastOrbBounds_);
    orb_->raise();
}

void AmbrelRootView::resizeEvent(QResizeEvent*) { layoutContent(); }

void AmbrelRootView::paintEvent(QPaintEvent*) {
    const auto& transition = presentation_.capsuleTransition();
    if (!transition) return;
    // The morph's one card: the layers are drawn over it.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    AmbrelPanelSurface surface;
    surface.cornerRadius = AmbrelPanelSurface::transitionCornerRadius(transition->expansion);
    surface.paint(painter, QRectF(rect()).adjusted(padding, padding, -padding, -padding), appearance_);
}

QMenu* AmbrelRootView::buildContextMenu() {
    auto* menu = new QMenu(this);
    menu->addAction(QStringLiteral("刷新工作状态"), this, [this] { model_.refreshActiveWork(true); });
    menu->addSeparator();
    menu->addAction(QStringLiteral("退出Ambrel"), this, [this] {
        if (quitHandler_) {
            quitHandler_();
        } else {
            QCoreApplication::quit();
        }
    });
    return menu;
}

void AmbrelRootView::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = buildContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

}  // namespace ambrel

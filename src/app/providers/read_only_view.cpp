#include "providers/read_only_view.h"

#include "controls/theme.h"
#include "providers/embed_builders.h"

#include "richtext/controller.h"
#include "richtext/viewer.h"

richtext::Controller *makeViewerController(richtext::StyleHook hook, QObject *parent)
{
    auto *controller = new richtext::Controller(parent);
    registerViewerEmbedBuilders(controller);
    if (hook) {
        controller->setStyleHook(std::move(hook));
    }
    return controller;
}

richtext::Viewer *makeReadOnlyView(richtext::Controller *controller, bool focusable,
                                   QWidget *parent)
{
    auto *view = new richtext::Viewer(parent);
    view->setController(controller);
    view->setFrameShape(QFrame::NoFrame);
    view->viewport()->setAutoFillBackground(false);
    setSurface(view, Surface::Transparent);
    if (!focusable) {
        view->setFocusPolicy(Qt::NoFocus);
    }
    return view;
}

#include "platform/ui/Form.h"

#include "platform/ui/Application.h"

#include <QCloseEvent>
#include <QTimer>
#include <QWindow>

TForm::TForm(QWidget *parent)
    : QWidget(parent)
{
}

void TForm::fireCreate()
{
    if (OnCreate)
        Application::guard([this] { OnCreate(this); });
}

void TForm::Update()
{
    repaint();
}

bool TForm::eventFilter(QObject *watched, QEvent *e)
{
    // The window's expose paints it at once, before the event loop's next
    // turn: OnActivate fires on that turn, after the paint.
    if (e->type() == QEvent::Expose && watched == windowHandle() && windowHandle()->isExposed()
        && !m_activateFired)
        QTimer::singleShot(0, this, &TForm::fireActivateOnce);
    return QWidget::eventFilter(watched, e);
}

void TForm::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    if (m_activateFired || m_activatePending)
        return;
    m_activatePending = true;
    // Not the window's activation: without a window manager a window is never
    // activated, and a window manager may activate it before it shows.
    if (QWindow *window = windowHandle()) {
        window->installEventFilter(this);
        if (window->isExposed())
            QTimer::singleShot(0, this, &TForm::fireActivateOnce);
    }
    QTimer::singleShot(ActivateWaitMs, this, &TForm::fireActivateOnce);
}

void TForm::closeEvent(QCloseEvent *e)
{
    TCloseAction action = TCloseAction::caHide;
    bool failed = true;
    Application::guard([&] {
        if (OnClose)
            OnClose(this, action);
        failed = false;
    });
    // A failing handler abandons the close; the window stays open.
    if (failed || action == TCloseAction::caNone)
        e->ignore();
    else
        e->accept();
}

void TForm::fireActivateOnce()
{
    if (m_activateFired)
        return;
    m_activateFired = true;
    if (QWindow *window = windowHandle())
        window->removeEventFilter(this);
    if (OnActivate)
        Application::guard([this] { OnActivate(this); });
}

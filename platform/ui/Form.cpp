#include "Form.h"

#include "Application.h"

#include <QCloseEvent>
#include <QTimer>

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

bool TForm::event(QEvent *e)
{
    if (e->type() == QEvent::WindowActivate)
        fireActivateOnce();
    return QWidget::event(e);
}

void TForm::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    // Without a window manager a window is never activated on its own, and a
    // window manager may refuse activation: the event loop's first turn fires
    // it then.
    if (!m_activateFired)
        QTimer::singleShot(0, this, &TForm::fireActivateOnce);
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
    if (OnActivate)
        Application::guard([this] { OnActivate(this); });
}

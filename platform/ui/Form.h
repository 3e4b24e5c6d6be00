#pragma once

#include <QWidget>

#include <functional>

enum class TCloseAction { caNone, caHide, caFree, caMinimize };

// A top-level window with the form events. Every handler runs inside
// Application::guard, so no exception reaches Qt's event loop.
//
// OnActivate fires once per window, right after it is first shown: at the
// first activation, or once the event loop runs, whichever comes first.
// Later activations (after a message box, a switch between programs) never
// fire it.
class TForm : public QWidget
{
    Q_OBJECT

public:
    explicit TForm(QWidget *parent = nullptr);

    std::function<void(QObject *sender)> OnCreate;
    std::function<void(QObject *sender)> OnActivate;
    std::function<void(QObject *sender, TCloseAction &action)> OnClose;

    // Fires OnCreate; called once by whoever creates the form.
    void fireCreate();

    // Carries out the pending repaint at once, without the event loop.
    void Update();

protected:
    bool event(QEvent *e) override;
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    void fireActivateOnce();

    bool m_activateFired = false;
};

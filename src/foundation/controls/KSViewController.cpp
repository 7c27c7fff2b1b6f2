/*
 * Builds a screen's widget the first time it is asked for and deletes it together with the
 * controller.
 */
#include "foundation/controls/KSViewController.h"

#include "foundation/controls/KSNavigationController.h"

KSViewController::KSViewController(QObject *parent)
    : QObject(parent)
{
}

KSViewController::~KSViewController()
{
    // The guarded pointer turns null if the widget was already destroyed, for example by its Qt
    // parent, so it is never deleted twice.
    delete m_view;
}

QWidget *KSViewController::view()
{
    if (!m_view)
        m_view = loadView();
    return m_view;
}

QWidget *KSViewController::loadView()
{
    return new QWidget;
}

KSNavigationController *KSViewController::navigationController() const
{
    return m_navigationController;
}

void KSViewController::setNavigationController(KSNavigationController *controller)
{
    m_navigationController = controller;
}

#include "foundation/controls/KSViewController.h"

#include "foundation/controls/KSNavigationController.h"

KSViewController::KSViewController(QObject *parent)
    : QObject(parent)
{
}

KSViewController::~KSViewController()
{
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

KSNavigationController *KSViewController::navigationControler() const
{
    return m_navigationControler;
}

void KSViewController::setNavigationControler(KSNavigationController *controller)
{
    m_navigationControler = controller;
}

#include "KSSyncService.h"

#include <QMutexLocker>

KSSyncServiceDelegate *KSSyncService::delegate() const
{
    QMutexLocker locker(&m_mutex);
    return m_delegate;
}

void KSSyncService::setDelegate(KSSyncServiceDelegate *delegate)
{
    QMutexLocker locker(&m_mutex);
    m_delegate = delegate;
}

KSSyncServiceDataSource *KSSyncService::dataSource() const
{
    return m_dataSource;
}

void KSSyncService::setDataSource(KSSyncServiceDataSource *dataSource)
{
    m_dataSource = dataSource;
}

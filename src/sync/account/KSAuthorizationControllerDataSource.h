// Answers the user session that an account screen signs in with.
#pragma once

class KSAuthorizationController;
class KSNetworkUserSessionProtocol;

class KSAuthorizationControllerDataSource
{
public:
    virtual ~KSAuthorizationControllerDataSource() = default;
    // Not owned: the data source keeps the session while its screens are open.
    virtual KSNetworkUserSessionProtocol *authorisationNetworkUserSession(KSAuthorizationController *controller) = 0;
};

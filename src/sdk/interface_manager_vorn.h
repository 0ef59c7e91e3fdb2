#pragma once
// Bridge to the host activity. (First form: the answers of a desktop host.)
namespace vorn {

class InterfaceManager_Vorn {
public:
    static bool isInCN() { return false; }
    // Tracking-consent status to report; 0 when there is none.
    static int isPopAtt() { return 0; }
};

}  // namespace vorn

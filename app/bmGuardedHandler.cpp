// bmGuardedHandler: the one catch of the event handlers, routing what they raise to the error display.
#include "app/bmGuardedHandler.h"

#include "app/bmErrorDisplay.h"
#include "foundation/BmException.h"

#include <exception>

bool RunGuarded(const char* sStep, const char* sClass, const std::function<void()>& fn)
{
    try {
        fn();
        return true;
    } catch (BmException& e) {
        e.AddCallpath(sStep, sClass);
        DisplayBasisException(e);
    } catch (const std::exception& e) {
        DisplayBasisException(BmException(e, sStep, sClass));
    } catch (...) {
        BmException e("An unknown error occurred.", sClass);
        e.AddCallpath(sStep, sClass);
        DisplayBasisException(e);
    }
    return false;
}

#pragma once

// Lets other operations of the account service run while the caller waits (a
// request, the journal, a shared wait): the hold is released for the scope and
// taken back on every way out, so the caller always continues under the mutex.

namespace quenby {

template <class Hold>
class CloudUnheld {
public:
    explicit CloudUnheld(Hold& hold) : hold_(hold) {
        try {
            hold_.release();
        } catch (...) {
            // An observer of a change posted on the way out threw: continue held.
            if (!hold_.held()) hold_.reacquire();
            throw;
        }
    }
    ~CloudUnheld() { hold_.reacquire(); }
    CloudUnheld(const CloudUnheld&) = delete;
    CloudUnheld& operator=(const CloudUnheld&) = delete;

private:
    Hold& hold_;
};

}  // namespace quenby

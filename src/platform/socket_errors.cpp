/*
 * Translates POSIX errno values and getaddrinfo codes into the Windows socket error numbers
 * declared in the header. Some POSIX values share one Windows number, such as EPERM with EACCES
 * and ENOMEM with ENOBUFS. Unknown resolver codes become no-recovery; unknown errno values pass
 * through unchanged.
 */
#include "platform/socket_errors.h"

#include <netdb.h>
#include <cerrno>

namespace zel {

int SocketErrorFromErrno(int e) {
  switch (e) {
    case 0: return kSocketOk;
    case EINTR: return kWsaEINTR;
    case EBADF: return kWsaEBADF;
    case EACCES: return kWsaEACCES;
    case EPERM: return kWsaEACCES;
    case EFAULT: return kWsaEFAULT;
    case EINVAL: return kWsaEINVAL;
    case EMFILE: return kWsaEMFILE;
    case ENFILE: return kWsaEMFILE;
#if EAGAIN != EWOULDBLOCK
    case EAGAIN: return kWsaEWOULDBLOCK;
#endif
    case EWOULDBLOCK: return kWsaEWOULDBLOCK;
    case EINPROGRESS: return kWsaEINPROGRESS;
    case EALREADY: return kWsaEALREADY;
    case ENOTSOCK: return kWsaENOTSOCK;
    case EDESTADDRREQ: return kWsaEDESTADDRREQ;
    case EMSGSIZE: return kWsaEMSGSIZE;
    case EPROTOTYPE: return kWsaEPROTOTYPE;
    case ENOPROTOOPT: return kWsaENOPROTOOPT;
    case EPROTONOSUPPORT: return kWsaEPROTONOSUPPORT;
    case ESOCKTNOSUPPORT: return kWsaESOCKTNOSUPPORT;
    case EOPNOTSUPP: return kWsaEOPNOTSUPP;
    case EPFNOSUPPORT: return kWsaEPFNOSUPPORT;
    case EAFNOSUPPORT: return kWsaEAFNOSUPPORT;
    case EADDRINUSE: return kWsaEADDRINUSE;
    case EADDRNOTAVAIL: return kWsaEADDRNOTAVAIL;
    case ENETDOWN: return kWsaENETDOWN;
    case ENETUNREACH: return kWsaENETUNREACH;
    case ENETRESET: return kWsaENETRESET;
    case ECONNABORTED: return kWsaECONNABORTED;
    case ECONNRESET: return kWsaECONNRESET;
    // A write to a connection the peer has closed reports as a reset connection.
    case EPIPE: return kWsaECONNRESET;
    case ENOBUFS: return kWsaENOBUFS;
    case ENOMEM: return kWsaENOBUFS;
    case EISCONN: return kWsaEISCONN;
    case ENOTCONN: return kWsaENOTCONN;
    case ESHUTDOWN: return kWsaESHUTDOWN;
    case ETOOMANYREFS: return kWsaETOOMANYREFS;
    case ETIMEDOUT: return kWsaETIMEDOUT;
    case ECONNREFUSED: return kWsaECONNREFUSED;
    case ELOOP: return kWsaELOOP;
    case ENAMETOOLONG: return kWsaENAMETOOLONG;
    case EHOSTDOWN: return kWsaEHOSTDOWN;
    case EHOSTUNREACH: return kWsaEHOSTUNREACH;
    // A missing Unix-domain socket file is what a missing named pipe looks like to the caller.
    case ENOENT: return kWsaECONNREFUSED;
    default: return e;
  }
}

int SocketErrorFromResolver(int eai_code, int posix_errno) {
  switch (eai_code) {
    case 0: return kSocketOk;
    case EAI_NONAME: return kWsaHOST_NOT_FOUND;
#ifdef EAI_NODATA
    // EAI_NODATA is not defined on every system, so its case compiles only where it exists.
    case EAI_NODATA: return kWsaNO_DATA;
#endif
    case EAI_AGAIN: return kWsaTRY_AGAIN;
    case EAI_FAIL: return kWsaNO_RECOVERY;
    case EAI_FAMILY: return kWsaEAFNOSUPPORT;
    case EAI_SOCKTYPE: return kWsaESOCKTNOSUPPORT;
    // An unknown service name reports as host not found.
    case EAI_SERVICE: return kWsaHOST_NOT_FOUND;
    case EAI_MEMORY: return kWsaENOBUFS;
    // EAI_SYSTEM puts the real cause in errno, which the caller passes in and which goes through
    // the errno mapping.
    case EAI_SYSTEM: return SocketErrorFromErrno(posix_errno);
    default: return kWsaNO_RECOVERY;
  }
}

}  // namespace zel

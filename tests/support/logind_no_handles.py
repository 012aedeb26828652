'''logind as it answers a session that may not take the lid and key locks: a request that
names any handle-* lock is refused with AccessDenied, every other one is granted as the stock
logind template grants it.'''

import dbus

from dbusmock.templates import logind as stock
from dbusmock.templates.logind import BUS_NAME, MAIN_IFACE, MAIN_OBJ, SYSTEM_BUS  # noqa: F401


def load(mock, parameters):
    stock.load(mock, parameters)


@dbus.service.method(MAIN_IFACE, in_signature='ssss', out_signature='h')
def Inhibit(self, what, who, why, mode):
    if 'handle-' in what:
        raise dbus.exceptions.DBusException(
            'Permission denied', name='org.freedesktop.DBus.Error.AccessDenied')
    return stock.Inhibit(self, what, who, why, mode)


@dbus.service.method(MAIN_IFACE, in_signature='', out_signature='a(ssssuu)')
def ListInhibitors(self):
    return stock.ListInhibitors(self)

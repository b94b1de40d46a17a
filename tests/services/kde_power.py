# SPDX-License-Identifier: MIT
'''KDE's power management (PowerDevil) with only its wake-ups, for python-dbusmock.

scheduleWakeup(service, path, timestamp) answers a new cookie, or InvalidArgs for a time
already passed, as PowerDevil does; clearWakeup(cookie) forgets it, or answers InvalidArgs for
a cookie it does not hold. Calls are in the mock's call log
(org.freedesktop.DBus.Mock.GetMethodCalls); the wake-ups it holds, as (cookie, timestamp)
pairs, in io.github.orvane.Test.PendingWakeups(). Parameter "old" (bool): a PowerDevil from before wake-ups, with
neither method.
'''

import dbus  # noqa: F401 (the methods' code runs in the mock's module)

BUS_NAME = 'org.kde.Solid.PowerManagement'
MAIN_OBJ = '/org/kde/Solid/PowerManagement'
MAIN_IFACE = 'org.kde.Solid.PowerManagement'
SYSTEM_BUS = False

SCHEDULE = '''
if args[2] < time.time():
    raise dbus.exceptions.DBusException('You can not schedule wakeup in past',
                                        name='org.freedesktop.DBus.Error.InvalidArgs')
self.kde_cookies += 1
self.kde_wakeups[self.kde_cookies] = int(args[2])
ret = dbus.UInt32(self.kde_cookies)
'''

CLEAR = '''
if self.kde_wakeups.pop(int(args[0]), None) is None:
    raise dbus.exceptions.DBusException('Can not clear the invalid wakeup',
                                        name='org.freedesktop.DBus.Error.InvalidArgs')
'''

PENDING = '''
ret = dbus.Array([dbus.Struct((dbus.Int32(c), dbus.UInt64(t)), signature='it')
                  for c, t in sorted(self.kde_wakeups.items())], signature='(it)')
'''


def load(mock, parameters):
    mock.kde_cookies = 0
    mock.kde_wakeups = {}
    mock.AddMethod(MAIN_IFACE, 'backendCapabilities', '', 'u', 'ret = dbus.UInt32(1)')
    if not parameters.get('old', False):
        mock.AddMethod(MAIN_IFACE, 'scheduleWakeup', 'sot', 'u', SCHEDULE)
        mock.AddMethod(MAIN_IFACE, 'clearWakeup', 'i', '', CLEAR)
    mock.AddMethod('io.github.orvane.Test', 'PendingWakeups', '', 'a(it)', PENDING)

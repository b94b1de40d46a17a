# SPDX-License-Identifier: MIT
'''A desktop portal that offers only Inhibit, for python-dbusmock.

Each Inhibit() makes a Request object with a Close() method and returns its path; calls to
both are in the mock's call log (org.freedesktop.DBus.Mock.GetMethodCalls). Parameters:
"fail" (bool): Inhibit() answers with the portal's NotAllowed error;
"delay" (seconds): Inhibit() answers only after that long.
'''

import dbus  # noqa: F401 (the methods' code runs in the mock's module)

BUS_NAME = 'org.freedesktop.portal.Desktop'
MAIN_OBJ = '/org/freedesktop/portal/desktop'
MAIN_IFACE = 'org.freedesktop.portal.Inhibit'
SYSTEM_BUS = False

INHIBIT = '''
if self.portal_fails:
    raise dbus.exceptions.DBusException('inhibiting is not allowed here',
                                        name='org.freedesktop.portal.Error.NotAllowed')
time.sleep(self.portal_delay)
self.portal_requests += 1
path = '/org/freedesktop/portal/desktop/request/orvane/r%d' % self.portal_requests
self.AddObject(path, 'org.freedesktop.portal.Request', {}, [('Close', '', '', '')])
ret = dbus.ObjectPath(path)
'''


def load(mock, parameters):
    mock.portal_fails = bool(parameters.get('fail', False))
    mock.portal_delay = float(parameters.get('delay', 0))
    mock.portal_requests = 0
    mock.AddMethod(MAIN_IFACE, 'Inhibit', 'sua{sv}', 'o', INHIBIT)
    mock.AddProperties(MAIN_IFACE, {'version': dbus.UInt32(3)})

// The microphone and camera the user chose, kept on this device by id. A chosen id counts
// only while a device with it is present: an unplugged headset falls back to the system's
// own choice instead of failing the recording.

import { personalArea, readText } from './storage';

export type DeviceKind = 'mic' | 'cam';
const keys: Record<DeviceKind, string> = { mic: 'vrk-dev-mic', cam: 'vrk-dev-cam' };
const inputKinds: Record<DeviceKind, MediaDeviceKind> = { mic: 'audioinput', cam: 'videoinput' };

/** The chosen device's id when such a device is present now, else null. */
export async function presentChosenDevice(kind: DeviceKind, devices: Pick<MediaDevices, 'enumerateDevices'>): Promise<string | null> {
  const id = readText(keys[kind], personalArea());
  if (!id) return null;
  try {
    return (await devices.enumerateDevices()).some((d) => d.kind === inputKinds[kind] && d.deviceId === id) ? id : null;
  } catch {
    return null;
  }
}

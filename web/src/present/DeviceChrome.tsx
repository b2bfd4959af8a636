// The device around the screen: a bezel for phones and tablets, a browser window's bar for
// desktop screens, an outline with a soft shadow otherwise.
import type { ScreenLayout } from "./layout";

export function DeviceChrome({ layout, name, bare }: { layout: ScreenLayout; name: string; bare: boolean }) {
  const { device, bezel, bar, radius, kind } = layout;
  return (
    <div
      className="present-device"
      data-testid="present-device"
      data-kind={kind}
      data-bare={bare ? "" : undefined}
      style={{
        left: device.x,
        top: device.y,
        width: device.width,
        height: device.height,
        borderRadius: radius + bezel,
        background: bezel > 0 ? "#0d0d0f" : undefined,
      }}
    >
      {bar > 0 ? (
        <div className="present-browser-bar" style={{ height: bar, borderRadius: `${radius}px ${radius}px 0 0`, gap: bar * 0.2, paddingInline: bar * 0.35 }}>
          {["#ff5f57", "#febc2e", "#28c840"].map((c) => (
            <span key={c} className="present-dot" style={{ background: c, width: bar * 0.3, height: bar * 0.3 }} />
          ))}
          <span className="present-address" style={{ height: bar * 0.6, fontSize: Math.max(6, bar * 0.3), borderRadius: bar * 0.3 }}>{name}</span>
        </div>
      ) : null}
    </div>
  );
}

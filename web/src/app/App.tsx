import { useState } from "react";
import { QueryClientProvider } from "@tanstack/react-query";
import { Tooltip } from "radix-ui";
import { createHashRouter, RouterProvider } from "react-router";
import { Toaster } from "sonner";
import { createQueryClient } from "../daemon/cache";
import { CopiesProvider } from "../editor/copies";
import type { CopyMemory } from "../editor/clipboard";
import { DialogHost } from "./DialogHost";
import { Root } from "./Root";
import { HomeRoute } from "../home/HomeRoute";
import { ProjectRoute } from "./ProjectRoute";
import { CrashScreen, NotFoundScreen } from "./ErrorScreens";

export const queryClient = createQueryClient();

const router = createHashRouter([
  {
    path: "/",
    element: <Root />,
    errorElement: <CrashScreen />,
    children: [
      { index: true, element: <HomeRoute /> },
      { path: "project/:docId", element: <ProjectRoute /> },
      { path: "*", element: <NotFoundScreen /> },
    ],
  },
]);

export function App() {
  // The layers copied in any project of this page, for a paste into another.
  const [copies] = useState<CopyMemory>(() => ({ held: null }));
  return (
    <QueryClientProvider client={queryClient}>
      <CopiesProvider copies={copies}>
        <Tooltip.Provider delayDuration={500} skipDelayDuration={200}>
          <RouterProvider router={router} />
          <DialogHost />
          <Toaster
            theme="dark"
            position="bottom-right"
            offset={36}
            toastOptions={{
              style: {
                background: "var(--vantle-field)",
                border: "1px solid var(--vantle-border)",
                color: "var(--vantle-text)",
                fontSize: 12,
              },
            }}
          />
        </Tooltip.Provider>
      </CopiesProvider>
    </QueryClientProvider>
  );
}
